#include "convert/frame_timing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

double FrameUsOfRate(AVRational rate, double fallbackUs)
{
    if (rate.num <= 0 || rate.den <= 0)
        return fallbackUs;
    const double us = 1e6 * rate.den / rate.num;
    // Rates above 1000 fps are time bases posing as rates.
    return us < 1000.0 ? fallbackUs : us;
}

double FrameUsOfTimeBase(AVRational timeBase)
{
    if (timeBase.num <= 0 || timeBase.den <= 0)
        return 40000.0;
    return 1e6 * timeBase.num / timeBase.den;
}

int64_t NearestFrame(double timeUs, double frameUs)
{
    if (frameUs <= 0.0)
        return 0;
    const double frame = std::round(timeUs / frameUs);
    return frame <= 0.0 ? 0 : static_cast<int64_t>(frame);
}

int64_t FirstPictureLeadUs(int64_t firstUs, double frameUs)
{
    if (firstUs <= 0 || frameUs <= 0.0)
        return 0;
    const auto at = static_cast<double>(firstUs);
    const int64_t frame = at < frameUs ? 0 : NearestFrame(at, frameUs);
    return firstUs - std::llround(static_cast<double>(frame) * frameUs);
}

int64_t PictureTime(int64_t ptsUs, int64_t startUs, int64_t previousUs, double inFrameUs)
{
    if (ptsUs != AV_NOPTS_VALUE)
        return ptsUs - startUs;
    if (previousUs == AV_NOPTS_VALUE)
        return 0;
    return previousUs + std::llround(inFrameUs);
}

bool NeedsCommonStart(AVCodecID videoEncoderId, const char* muxerName)
{
    if (videoEncoderId == AV_CODEC_ID_MPEG2VIDEO)
        return true;
    if (!muxerName)
        return false;
    return std::strcmp(muxerName, "avi") == 0 || std::strcmp(muxerName, "swf") == 0;
}

int64_t AudioMismatch(int64_t chunkPos, int64_t writtenPos, int64_t tolerance)
{
    const int64_t diff = chunkPos - writtenPos;
    return (diff > tolerance || diff < -tolerance) ? diff : 0;
}
