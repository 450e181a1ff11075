#pragma once
// What an encoder says it takes: pixel formats, sample formats, sample rates
// and channel layouts. Each list ends as FFmpeg ends it (AV_PIX_FMT_NONE,
// AV_SAMPLE_FMT_NONE, 0, a layout of 0 channels); null: none advertised,
// i.e. any value may be tried.
extern "C" {
#include <libavcodec/avcodec.h>
}

const AVPixelFormat* EncoderPixelFormats(const AVCodec* encoder);
const AVSampleFormat* EncoderSampleFormats(const AVCodec* encoder);
const int* EncoderSampleRates(const AVCodec* encoder);
const AVChannelLayout* EncoderChannelLayouts(const AVCodec* encoder);
