#include "convert/encoder_rules.h"
#include "engine/frame_rate.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <cmath>
#include <cstring>

namespace {
bool IsMuxer(const char* muxerName, const char* name)
{
    return muxerName && std::strcmp(muxerName, name) == 0;
}

// The reciprocal of the frame rate, i.e. one frame per tick.
AVRational FrameTimeBase(AVRational frameRate)
{
    if (frameRate.num <= 0 || frameRate.den <= 0)
        return av_inv_q(kFallbackFrameRate);
    return AVRational{frameRate.den, frameRate.num};
}

// MPEG-1/2 code one of a few frame rates. A source at one of them (within
// a rounding of its stated rate) keeps it; 25 and 50 fps sources, and rates
// that fit none, are coded at 25.
AVRational MpegTimeBase(AVRational frameRate)
{
    static const AVRational kKept[] = {{24000, 1001}, {24, 1}, {30000, 1001}, {30, 1}, {60000, 1001}, {60, 1}};
    if (frameRate.num > 0 && frameRate.den > 0) {
        const double in = av_q2d(frameRate);
        for (const AVRational& rate : kKept)
            if (std::fabs(in - av_q2d(rate)) < 0.0005 * av_q2d(rate))
                return AVRational{rate.den, rate.num};
    }
    return AVRational{1, 25};
}
} // namespace

AVRational OutputSampleAspect(AVRational inSar, int inW, int inH, int outW, int outH)
{
    const bool known = inSar.num > 0 && inSar.den > 0;
    if (inW <= 0 || inH <= 0 || outW <= 0 || outH <= 0 || (!known && inW == outW && inH == outH))
        return known ? inSar : AVRational{0, 1};
    const AVRational sar = known ? inSar : AVRational{1, 1};
    // display aspect = w * sar / h, the same before and after.
    AVRational out{0, 1};
    av_reduce(&out.num, &out.den, static_cast<int64_t>(sar.num) * inW * outH,
              static_cast<int64_t>(sar.den) * inH * outW, 65535);
    return out;
}

VideoParams VideoParamsFor(AVCodecID id, AVRational inFrameRate, int srcW, int srcH)
{
    VideoParams p;
    p.timeBase = FrameTimeBase(inFrameRate);
    p.width = srcW;
    p.height = srcH;
    switch (id) {
    case AV_CODEC_ID_MPEG1VIDEO:
        p.timeBase = MpegTimeBase(inFrameRate);
        p.width = 352;
        p.height = 288;
        p.optionName = "mbd";
        p.optionValue = "rd";
        p.bitRate = 800000;
        p.maxBFrames = 2;
        break;
    case AV_CODEC_ID_MPEG2VIDEO:
        p.timeBase = MpegTimeBase(inFrameRate);
        p.maxBFrames = 2;
        p.bitRate = 1150000;
        break;
    case AV_CODEC_ID_MPEG4:
        // The MPEG-4 header stores the time base in 16 bits.
        if (p.timeBase.den > 65535) {
            p.timeBase.num = static_cast<int>(static_cast<int64_t>(p.timeBase.num) * 65535 / p.timeBase.den);
            p.timeBase.den = 65535;
            if (p.timeBase.num < 1)
                p.timeBase.num = 1;
        }
        p.extraFlags = AV_CODEC_FLAG_4MV | AV_CODEC_FLAG_QPEL;
        p.maxBFrames = 2;
        break;
    case AV_CODEC_ID_DVVIDEO:
        p.timeBase = AVRational{1, 25};
        p.width = 720;
        p.height = 576;
        break;
    case AV_CODEC_ID_H264:
        p.optionName = "motion-est";
        p.optionValue = "tesa";
        break;
    case AV_CODEC_ID_SNOW:
        p.optionName = "motion_est";
        p.optionValue = "iter";
        p.experimental = true;
        break;
    default:
        break;
    }
    return p;
}

AudioParams AudioParamsFor(AVCodecID id, const int* rates, int inRate, int inChannels, const char* muxerName)
{
    AudioParams p;
    p.sampleRate = inRate;
    if (rates && rates[0] != 0) {
        bool listed = false;
        for (int i = 0; rates[i] != 0; ++i)
            listed = listed || rates[i] == inRate;
        if (!listed)
            p.sampleRate = rates[0];
    }
    p.channels = inChannels < 1 ? 1 : (inChannels > 2 ? 2 : inChannels);

    if (id == AV_CODEC_ID_VORBIS)
        p.sampleRate = 44100;
    if (id == AV_CODEC_ID_SPEEX && p.sampleRate != 8000 && p.sampleRate != 16000 && p.sampleRate != 32000)
        p.sampleRate = 16000;
    if (IsMuxer(muxerName, "flv")) {
        if (id == AV_CODEC_ID_SPEEX) {
            p.sampleRate = 16000;
            p.channels = 1;
        } else {
            p.sampleRate = 44100;
        }
    }
    if (IsMuxer(muxerName, "swf") && p.sampleRate != 44100 && p.sampleRate != 22050 && p.sampleRate != 11025)
        p.sampleRate = 44100;
    return p;
}
