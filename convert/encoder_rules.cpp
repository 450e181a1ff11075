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

AVRational CodedSampleAspect(AVCodecID id, AVRational sar, int w, int h)
{
    if (sar.num <= 0 || sar.den <= 0 || w <= 0 || h <= 0)
        return sar;
    // Pixel shapes (height / width) of MPEG-1's aspect codes 1 to 14.
    static const double kMpeg1Shapes[] = {1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                          0.9157, 0.9815, 1.0255, 1.0695, 1.0950, 1.1575, 1.2015};
    // The display aspects MPEG-2 codes beside square pixels, and DV's.
    static const AVRational kMpeg2Aspects[] = {{4, 3}, {16, 9}, {221, 100}};
    const auto ofDisplay = [w, h](AVRational dar) {
        AVRational out{0, 1};
        av_reduce(&out.num, &out.den, static_cast<int64_t>(dar.num) * h, static_cast<int64_t>(dar.den) * w, 65535);
        return out;
    };
    const double want = av_q2d(sar);
    // The encoders take the code whose sample aspect is nearest.
    AVRational best = sar;
    double bestError = -1.0;
    const auto consider = [&](AVRational candidate) {
        const double error = std::fabs(av_q2d(candidate) - want);
        if (bestError < 0.0 || error < bestError) {
            best = candidate;
            bestError = error;
        }
    };
    switch (id) {
    case AV_CODEC_ID_MPEG1VIDEO:
        for (double shape : kMpeg1Shapes)
            consider(av_d2q(1.0 / shape, 255));
        return best;
    case AV_CODEC_ID_MPEG2VIDEO:
        consider(AVRational{1, 1});
        for (AVRational dar : kMpeg2Aspects)
            consider(ofDisplay(dar));
        return best;
    case AV_CODEC_ID_DVVIDEO:
        // 16:9 from a display aspect of 1.7 up, else 4:3.
        return ofDisplay(want * w / h >= 1.7 ? AVRational{16, 9} : AVRational{4, 3});
    case AV_CODEC_ID_H263:
        return AVRational{12, 11};
    case AV_CODEC_ID_H261:
        return AVRational{1, 1};
    default:
        return sar;
    }
}

SDL_Rect FitPicture(double aspect, AVRational sar, int w, int h, int alignW, int alignH)
{
    const SDL_Rect whole{0, 0, w, h};
    const double pixel = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    if (w <= 0 || h <= 0 || !(aspect > 0.0))
        return whole;
    const double frameAspect = pixel * w / h;
    if (std::fabs(frameAspect / aspect - 1.0) <= 0.02)
        return whole;
    // Rounded to the nearest multiple, within the frame.
    const auto fit = [](double size, int align, int most) {
        align = align > 0 ? align : 1;
        const int n = static_cast<int>(std::lround(size / align)) * align;
        return n < align ? align : (n > most ? most : n);
    };
    const auto centre = [](int room, int align) {
        align = align > 0 ? align : 1;
        return room / 2 / align * align;
    };
    SDL_Rect box = whole;
    if (aspect < frameAspect) {
        box.w = fit(h * aspect / pixel, alignW, w);
        box.x = centre(w - box.w, alignW);
    } else {
        box.h = fit(w * pixel / aspect, alignH, h);
        box.y = centre(h - box.h, alignH);
    }
    return box;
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
    case AV_CODEC_ID_RV10:
    case AV_CODEC_ID_RV20:
        // The rm muxer refuses a packet of 64 KiB or more ("Muxing packets
        // larger than 64 kB"), and a picture goes into one packet: at the
        // fixed quantiser a detailed picture of a few thousand macroblocks
        // is larger.
        p.pictureBitsCap = 60000 * 8;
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
