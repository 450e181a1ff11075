#include "engine/stream_timestamps.h"

#include <cstring>

bool UsesInterpolatedTimestamps(const AVFormatContext* input, const AVStream* stream)
{
    if (!input || !input->iformat || !stream || !av_stream_get_parser(stream))
        return false;
    const char* name = input->iformat->name;
    const AVCodecParameters* par = stream->codecpar;
    if (std::strcmp(name, "avi") == 0) {
        if (par->codec_type != AVMEDIA_TYPE_AUDIO)
            return false;
        const bool aacWithExtradata = par->codec_id == AV_CODEC_ID_AAC && par->extradata_size > 0;
        return !aacWithExtradata && par->codec_id != AV_CODEC_ID_FLAC;
    }
    if (std::strcmp(name, "mxf") == 0)
        return par->codec_type != AVMEDIA_TYPE_DATA;
    if (std::strcmp(name, "rm") == 0)
        return par->codec_type == AVMEDIA_TYPE_VIDEO;
    return false;
}

double TickMs(AVRational timeBase)
{
    if (timeBase.den == 0)
        return 0.0;
    return static_cast<double>(timeBase.num) / timeBase.den * 1000.0;
}

double ClockMs(int64_t timestamp, double tickMs)
{
    return timestamp == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(timestamp) * tickMs;
}
