#pragma once
// The fixed parameter rules of the output encoders, as pure functions.
#include "engine/ffmpeg_raii.h"

#include <SDL_rect.h>

#include <cstdint>

// What a video encoder gets beyond the fields every encoder gets.
struct VideoParams {
    AVRational timeBase{0, 1};
    int width = 0;
    int height = 0;
    int64_t bitRate = 0;   // 0: the library's default
    int maxBFrames = -1;   // -1: the library's default
    int extraFlags = 0;    // AV_CODEC_FLAG_* added to the fixed quantiser's
    const char* optionName = nullptr; // one private option of the encoder
    const char* optionValue = nullptr;
    bool experimental = false;
    // A cap on each coded picture, in bits (0: none): the rate control
    // raises the quantiser of a picture that would be larger.
    int pictureBitsCap = 0;
};

// The fixed quantiser scale, in lambda units.
constexpr int kFixedQuality = 6 * FF_QP2LAMBDA;

// Video rules by codec id, from the input's frame rate and decoded size.
// An unusable frame rate (0 or negative) counts as 25 fps.
VideoParams VideoParamsFor(AVCodecID id, AVRational inFrameRate, int srcW, int srcH);

// The sample aspect ratio that shows an outW x outH picture with the display
// aspect of the inW x inH source of sample aspect inSar (0/1: unknown,
// square pixels when the size changes). 0/1 when nothing is known.
AVRational OutputSampleAspect(AVRational inSar, int inW, int inH, int outW, int outH);

// The sample aspect a decoder reads back where the codec codes sar for a
// w x h picture: MPEG-1 codes one of 14 pixel shapes, MPEG-2 square pixels
// or one of three display aspects, DV 4:3 or 16:9, H.263 (at its standard
// sizes) always 12:11 and H.261 none (square); other codecs code sar itself.
// 0/1 (not known) stays so.
AVRational CodedSampleAspect(AVCodecID id, AVRational sar, int w, int h);

// Where a picture of display aspect `aspect` goes in a w x h frame of
// sample aspect sar: all of it where the frame shows that aspect within
// 2 %, else the largest centred box of that aspect between black bars
// (letterbox or pillarbox), its corner and size multiples of alignW x
// alignH.
SDL_Rect FitPicture(double aspect, AVRational sar, int w, int h, int alignW, int alignH);

struct AudioParams {
    int sampleRate = 0;
    int channels = 0;
};

// Audio rules in order: the encoder's rate list, at most two channels, the
// Vorbis and Speex rates, the "flv" and "swf" muxers. rates: the encoder's
// supported rates ending with 0, or null when it lists none.
AudioParams AudioParamsFor(AVCodecID id, const int* rates, int inRate, int inChannels, const char* muxerName);
