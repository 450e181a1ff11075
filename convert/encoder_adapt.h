#pragma once
// Bending the fixed encoder parameters to what the chosen encoder really
// takes: its listed formats, rates and channel layouts, and the sizes,
// rates and channel counts that its initialisation insists on.
#include "engine/ffmpeg_raii.h"

// The pixel format to hand the encoder, given the fixed rules' choice and
// the decoder's format. NONE when the encoder cannot be fed from swscale.
AVPixelFormat AdaptPixelFormat(const AVCodec* encoder, AVPixelFormat chosen, AVPixelFormat wanted);

// Rounds width x height to a size the encoder takes in the pixel format.
// False when no size near the given one can be encoded.
bool AdaptVideoSize(AVCodecID id, AVPixelFormat fmt, int& width, int& height);

// Shrinks width x height (keeping its shape) where the muxer cannot take
// a picture of the encoder that large.
void FitMuxerPictureLimit(AVCodecID id, const char* muxerName, AVPixelFormat fmt, int& width, int& height);

// The nearest sample rate that the encoder takes (the rate itself when it
// takes any rate).
int AdaptSampleRate(const AVCodec* encoder, int rate);

// A rate that the muxer imposes on the codec, else rate.
int MuxerSampleRate(AVCodecID id, const char* muxerName, int rate);

// The largest channel count up to the given one that the encoder takes,
// else the smallest it takes.
int AdaptChannels(const AVCodec* encoder, int channels);

// Whether the encoder only runs with strict compliance lowered.
bool IsExperimental(const AVCodec* encoder);

// A private option that the encoder needs to take arbitrary sizes, or null.
void VideoProfileOption(AVCodecID id, const char*& name, const char*& value);
