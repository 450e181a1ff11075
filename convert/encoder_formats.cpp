#include "convert/encoder_formats.h"

extern "C" {
#include <libavcodec/version.h>
}

// libavcodec 61.13 (FFmpeg 7.1) moved the lists behind
// avcodec_get_supported_config and deprecated the AVCodec fields.
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100)
namespace {
const void* SupportedConfig(const AVCodec* encoder, AVCodecConfig config)
{
    const void* values = nullptr;
    int count = 0;
    if (avcodec_get_supported_config(nullptr, encoder, config, 0, &values, &count) < 0)
        return nullptr;
    return values;
}
} // namespace

const AVPixelFormat* EncoderPixelFormats(const AVCodec* encoder)
{
    return static_cast<const AVPixelFormat*>(SupportedConfig(encoder, AV_CODEC_CONFIG_PIX_FORMAT));
}
const AVSampleFormat* EncoderSampleFormats(const AVCodec* encoder)
{
    return static_cast<const AVSampleFormat*>(SupportedConfig(encoder, AV_CODEC_CONFIG_SAMPLE_FORMAT));
}
const int* EncoderSampleRates(const AVCodec* encoder)
{
    return static_cast<const int*>(SupportedConfig(encoder, AV_CODEC_CONFIG_SAMPLE_RATE));
}
const AVChannelLayout* EncoderChannelLayouts(const AVCodec* encoder)
{
    return static_cast<const AVChannelLayout*>(SupportedConfig(encoder, AV_CODEC_CONFIG_CHANNEL_LAYOUT));
}
#else
const AVPixelFormat* EncoderPixelFormats(const AVCodec* encoder)
{
    return encoder->pix_fmts;
}
const AVSampleFormat* EncoderSampleFormats(const AVCodec* encoder)
{
    return encoder->sample_fmts;
}
const int* EncoderSampleRates(const AVCodec* encoder)
{
    return encoder->supported_samplerates;
}
const AVChannelLayout* EncoderChannelLayouts(const AVCodec* encoder)
{
    return encoder->ch_layouts;
}
#endif
