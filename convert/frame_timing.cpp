#include "convert/frame_timing.h"

#include <cstring>

CFrameRateAdapter::CFrameRateAdapter(double inFrameMs, double outFrameMs)
    : m_inFrameMs(inFrameMs), m_outFrameMs(outFrameMs), m_bRatesDiffer(inFrameMs != outFrameMs),
      m_bOutputFaster(outFrameMs < inFrameMs)
{
}

int CFrameRateAdapter::EncodesFor(int64_t pictureCount, int64_t outputCount) const
{
    if (!m_bRatesDiffer)
        return 1;
    const double ahead =
        static_cast<double>(pictureCount) * m_inFrameMs - static_cast<double>(outputCount) * m_outFrameMs;
    if (m_bOutputFaster)
        return ahead >= m_outFrameMs ? 2 : 1;
    return -ahead >= m_outFrameMs ? 0 : 1;
}

double FrameMsOfRate(AVRational rate)
{
    if (rate.num <= 0 || rate.den <= 0)
        return 40.0;
    return 1000.0 * rate.den / rate.num;
}

double FrameMsOfTimeBase(AVRational timeBase)
{
    if (timeBase.num <= 0 || timeBase.den <= 0)
        return 40.0;
    return 1000.0 * timeBase.num / timeBase.den;
}

int64_t GapFrames(double clockMs, int64_t outputCount, double outFrameMs)
{
    if (outFrameMs <= 0.0)
        return 0;
    const double gap = clockMs - static_cast<double>(outputCount) * outFrameMs;
    if (gap < outFrameMs)
        return 0;
    return static_cast<int64_t>(gap / outFrameMs);
}

bool RepeatsForGap(AVCodecID encoderId, const char* muxerName)
{
    static const AVCodecID kRepeating[] = {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_NONE};
    if (muxerName && std::strcmp(muxerName, "swf") == 0)
        return true;
    for (int i = 0; kRepeating[i] != AV_CODEC_ID_NONE; ++i)
        if (kRepeating[i] == encoderId)
            return true;
    return false;
}
