#pragma once
// Which tracks a muxer holds beside the picture and one soundtrack, found by
// trying, as the encoder lists are: a small file with such a track is
// written to memory, and where it matters read back, so that a track the
// muxer writes in a form no reader takes counts as not held. Each answer is
// worked out once and kept; any thread may ask.
#include "engine/ffmpeg_raii.h"

// Whether the muxer holds two soundtracks of the audio encoder (beside a
// stream of the video encoder, when one is given).
bool MuxerTakesSeveralAudio(const AVOutputFormat* muxer, const AVCodec* video, const AVCodec* audio);

// The codec a subtitle track of codec id goes into the muxer with: id
// itself where the muxer holds it; for a text subtitle elsewhere the
// first text format the muxer holds that id converts to (its own default
// first); AV_CODEC_ID_NONE when it holds neither.
AVCodecID SubtitleCodecFor(const AVOutputFormat* muxer, AVCodecID id);

// Whether the muxer keeps attached files (fonts) of codec id.
bool MuxerTakesAttachment(const AVOutputFormat* muxer, AVCodecID id);

// The tag under which the muxer stores a track's name so that it reads
// back: "title", "handler_name", or nullptr when it stores none. Tried
// with a soundtrack of the audio encoder.
const char* TrackNameKey(const AVOutputFormat* muxer, const AVCodec* audio);

// Whether the muxer keeps which of several soundtracks of the audio encoder
// is the default one (tried with the mark on the second of two), and the
// same for subtitle tracks of codec id. Where it does not, players start
// with the first.
bool MuxerKeepsAudioDefault(const AVOutputFormat* muxer, const AVCodec* audio);
bool MuxerKeepsSubtitleDefault(const AVOutputFormat* muxer, AVCodecID id);
