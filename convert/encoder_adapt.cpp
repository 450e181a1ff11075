#include "convert/encoder_adapt.h"
#include "convert/encoder_formats.h"
#include "convert/encoder_rules.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
struct Size {
    int w, h;
};

// Picture formats of H.261 (QCIF, CIF) and H.263 (sub-QCIF to 16CIF); the
// encoders refuse any other size.
const Size kH261Sizes[] = {{176, 144}, {352, 288}};
const Size kH263Sizes[] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
// The AVID 1:1 x10 encoder writes 720x486 (NTSC) or 720x576 (PAL) only.
const Size kAvuiSizes[] = {{720, 486}, {720, 576}};

template <size_t N>
Size Nearest(const Size (&sizes)[N], int w, int h)
{
    Size best = sizes[0];
    long bestCost = LONG_MAX;
    for (const Size& s : sizes) {
        const long cost = std::labs(static_cast<long>(s.w) - w) + std::labs(static_cast<long>(s.h) - h);
        if (cost < bestCost) {
            bestCost = cost;
            best = s;
        }
    }
    return best;
}

// Rounds down to a multiple of m, never below m.
int RoundTo(int v, int m)
{
    const int r = v - v % m;
    return r < m ? m : r;
}

// Multiples that the encoder's initialisation demands, beyond the chroma
// subsampling of its format.
void SizeMultiples(AVCodecID id, int& mw, int& mh)
{
    switch (id) {
    case AV_CODEC_ID_RV10:
    case AV_CODEC_ID_CFHD:
    case AV_CODEC_ID_AMV:
        mw = mh = 16;
        break;
    case AV_CODEC_ID_RV20:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_CINEPAK:
    case AV_CODEC_ID_MSVIDEO1:
    case AV_CODEC_ID_RPZA:
    case AV_CODEC_ID_SMC:
    case AV_CODEC_ID_HAP:
        mw = mh = 4;
        break;
    case AV_CODEC_ID_Y41P:
        mw = 8;
        break;
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
    case AV_CODEC_ID_V210:
    case AV_CODEC_ID_V308:
    case AV_CODEC_ID_V410:
        mw = 2;
        break;
    default:
        break;
    }
}

// The most 16x16 macroblocks that the encoder can code a picture of; 0
// when its size is not limited so.
long MostMacroblocks(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_RV10:
        // rv10enc refuses 4096 macroblocks or more, only when it codes the
        // first picture ("... macroblocks is not implemented").
        return 4095;
    case AV_CODEC_ID_RV20:
        // RealVideo goes into rm, whose muxer refuses a packet of 64 KiB or
        // more. Even at the coarsest quantiser the bit-rate cap can reach
        // (VideoParamsFor), an intra picture of more macroblocks than
        // 1080p has may not fit.
        return 120L * 68;
    case AV_CODEC_ID_SVQ1: {
        // svq1enc codes a picture into one buffer of MAX_MB_BYTES (3000)
        // for each plane's share of a macroblock, 3 x 3000 a macroblock,
        // plus AV_INPUT_BUFFER_MIN_SIZE (16384), and PutBitContext counts
        // the room left in bits in an int. From 29825 macroblocks on that
        // count overflows, and av_assert0(length <= put_bits_left(pb)) in
        // ff_copy_bits ends the whole process at the first picture: it
        // cannot be tried, so the size is kept within it here.
        constexpr long kBytesPerMacroblock = 3L * 3000;
        constexpr long kMinBufferBytes = 16384;
        return (INT_MAX / 8 - kMinBufferBytes) / kBytesPerMacroblock;
    }
    default:
        return 0;
    }
}

long Macroblocks(Size s)
{
    return static_cast<long>((s.w + 15) / 16) * ((s.h + 15) / 16);
}

// Rounds to the nearest multiple of m, never below m.
int RoundNearest(double v, int m)
{
    const int r = static_cast<int>(std::lround(v / m)) * m;
    return r < m ? m : r;
}

// The largest size of s's shape, in multiples of mw x mh, that fits (s
// itself when it does; the smallest size when none does).
template <typename Fits>
Size ShrinkUntil(Size s, int mw, int mh, double firstScale, Fits fits)
{
    if (fits(s))
        return s;
    for (double scale = firstScale;; scale *= 0.995) {
        const Size t{RoundNearest(s.w * scale, mw), RoundNearest(s.h * scale, mh)};
        if (fits(t) || (t.w == mw && t.h == mh))
            return t;
    }
}

// The multiples of the size that the encoder takes in the format.
void FormatMultiples(AVCodecID id, AVPixelFormat fmt, int& mw, int& mh)
{
    mw = mh = 1;
    if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt)) {
        mw = 1 << d->log2_chroma_w;
        mh = 1 << d->log2_chroma_h;
    }
    int cw = mw, ch = mh;
    SizeMultiples(id, cw, ch);
    mw = cw > mw ? cw : mw;
    mh = ch > mh ? ch : mh;
}

// Whether every picture the encoder codes may be as large as the picture
// itself: intra-only coders that are lossless and nothing else (the raw
// packings, and the lossless coders whose worst case is about that).
bool PicturesAsLargeAsRaw(AVCodecID id)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    return d && (d->props & AV_CODEC_PROP_INTRA_ONLY) && (d->props & AV_CODEC_PROP_LOSSLESS) &&
           !(d->props & AV_CODEC_PROP_LOSSY);
}

// The largest picture in bytes the muxer writes so that it reads back; 0
// when it has no such limit.
int64_t MostPictureBytes(const char* muxerName)
{
    // FFmpeg's ASF reader refuses a media object of 16 MiB or more
    // ("packet_obj_size ... invalid") and drops it: the muxer writes such
    // pictures without complaint into a file that plays none of them.
    if (muxerName && std::strcmp(muxerName, "asf") == 0)
        return (1 << 24) - 1;
    return 0;
}

bool Listed(const int* list, int v)
{
    for (int i = 0; list && list[i] != 0; ++i)
        if (list[i] == v)
            return true;
    return false;
}

// Rates that an encoder's initialisation insists on without listing them.
const int* UnlistedRates(AVCodecID id)
{
    static const int swf[] = {11025, 22050, 44100, 0};
    static const int narrow[] = {8000, 0};
    static const int nelly[] = {8000, 11025, 16000, 22050, 44100, 0};
    static const int g722[] = {16000, 0};
    switch (id) {
    case AV_CODEC_ID_ADPCM_SWF:
        return swf;
    case AV_CODEC_ID_ADPCM_G726:
    case AV_CODEC_ID_G723_1:
    case AV_CODEC_ID_GSM:
    case AV_CODEC_ID_GSM_MS:
        return narrow;
    case AV_CODEC_ID_NELLYMOSER:
        return nelly;
    case AV_CODEC_ID_ADPCM_G722:
        return g722;
    default:
        return nullptr;
    }
}

// Channel counts that an encoder's initialisation insists on without
// listing layouts.
int UnlistedMaxChannels(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_ADPCM_G726:
        return 1;
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
        return 2;
    default:
        return 0;
    }
}

bool IsFullRangeOnly(AVCodecID id)
{
    // These write JPEG (full range) samples: limited-range YUV is refused
    // unless compliance is lowered, and would then play back washed out.
    return id == AV_CODEC_ID_MJPEG || id == AV_CODEC_ID_LJPEG;
}

AVPixelFormat FullRangeOf(AVPixelFormat fmt)
{
    switch (fmt) {
    case AV_PIX_FMT_YUV420P:
        return AV_PIX_FMT_YUVJ420P;
    case AV_PIX_FMT_YUV422P:
        return AV_PIX_FMT_YUVJ422P;
    case AV_PIX_FMT_YUV444P:
        return AV_PIX_FMT_YUVJ444P;
    default:
        return fmt;
    }
}

bool ListsFormat(const AVPixelFormat* list, AVPixelFormat fmt)
{
    for (int i = 0; list && list[i] != AV_PIX_FMT_NONE; ++i)
        if (list[i] == fmt)
            return true;
    return false;
}
} // namespace

AVPixelFormat AdaptPixelFormat(const AVCodec* encoder, AVPixelFormat chosen, AVPixelFormat wanted)
{
    if (!encoder || encoder->type != AVMEDIA_TYPE_VIDEO)
        return AV_PIX_FMT_NONE;
    const AVPixelFormat* list = EncoderPixelFormats(encoder);
    if (!list || list[0] == AV_PIX_FMT_NONE) {
        // An encoder that declares no formats takes whatever it is given
        // (raw video): the decoder's own format where swscale can write it.
        if (wanted != AV_PIX_FMT_NONE && sws_isSupportedOutput(wanted))
            return wanted;
        return AV_PIX_FMT_YUV420P;
    }
    if (chosen == AV_PIX_FMT_NONE)
        return AV_PIX_FMT_NONE;
    if (IsFullRangeOnly(encoder->id) && ListsFormat(list, FullRangeOf(chosen)))
        return FullRangeOf(chosen);
    if (sws_isSupportedOutput(chosen))
        return chosen;
    // swscale cannot write palette formats: take the first listed format
    // it can write; an encoder with none is not usable.
    for (int i = 0; list[i] != AV_PIX_FMT_NONE; ++i)
        if (sws_isSupportedOutput(list[i]))
            return list[i];
    return AV_PIX_FMT_NONE;
}

bool AdaptVideoSize(AVCodecID id, AVPixelFormat fmt, int& width, int& height)
{
    if (width <= 0 || height <= 0)
        return false;
    Size s{width, height};
    switch (id) {
    case AV_CODEC_ID_H261:
        s = Nearest(kH261Sizes, width, height);
        break;
    case AV_CODEC_ID_H263:
        s = Nearest(kH263Sizes, width, height);
        break;
    case AV_CODEC_ID_AVUI:
        s = Nearest(kAvuiSizes, width, height);
        break;
    default: {
        int mw = 1, mh = 1;
        FormatMultiples(id, fmt, mw, mh);
        s.w = RoundTo(width, mw);
        s.h = RoundTo(height, mh);
        // A picture too large for the encoder gets a smaller one of the same
        // shape (the sample aspect keeps its display aspect).
        if (const long most = MostMacroblocks(id); most > 0)
            s = ShrinkUntil(s, mw, mh, std::sqrt(static_cast<double>(most) / static_cast<double>(Macroblocks(s))),
                            [most](Size t) { return Macroblocks(t) <= most; });
        break;
    }
    }
    // DNxHR takes any size from 256x120 up; below that no profile fits.
    if (id == AV_CODEC_ID_DNXHD && (s.w < 256 || s.h < 120))
        return false;
    width = s.w;
    height = s.h;
    return true;
}

void FitMuxerPictureLimit(AVCodecID id, const char* muxerName, AVPixelFormat fmt, int& width, int& height)
{
    const int64_t most = MostPictureBytes(muxerName);
    if (most <= 0 || width <= 0 || height <= 0 || !PicturesAsLargeAsRaw(id))
        return;
    const auto bytes = [fmt](Size t) { return static_cast<int64_t>(av_image_get_buffer_size(fmt, t.w, t.h, 1)); };
    const Size s{width, height};
    if (bytes(s) <= 0)
        return;
    int mw = 1, mh = 1;
    FormatMultiples(id, fmt, mw, mh);
    const Size t = ShrinkUntil(s, mw, mh, std::sqrt(static_cast<double>(most) / static_cast<double>(bytes(s))),
                               [&](Size u) { return bytes(u) > 0 && bytes(u) <= most; });
    width = t.w;
    height = t.h;
}

void VideoProfileOption(AVCodecID id, const char*& name, const char*& value)
{
    // The DNxHD profiles are bound to a few broadcast sizes and bit rates;
    // the DNxHR profile takes any size at the fixed 4:2:2 format.
    if (id == AV_CODEC_ID_DNXHD) {
        name = "profile";
        value = "dnxhr_sq";
    }
}

int AdaptSampleRate(const AVCodec* encoder, int rate)
{
    if (!encoder)
        return rate;
    const int* rates = EncoderSampleRates(encoder);
    if (!rates || rates[0] == 0)
        rates = UnlistedRates(encoder->id);
    if (!rates || rates[0] == 0 || Listed(rates, rate))
        return rate;
    int best = rates[0];
    for (int i = 0; rates[i] != 0; ++i)
        if (std::abs(rates[i] - rate) < std::abs(best - rate))
            best = rates[i];
    return best;
}

int MuxerSampleRate(AVCodecID id, const char* muxerName, int rate)
{
    // FLV has no rate field for G.711: readers take it as 8 kHz.
    if (muxerName && std::strcmp(muxerName, "flv") == 0 &&
        (id == AV_CODEC_ID_PCM_ALAW || id == AV_CODEC_ID_PCM_MULAW))
        return 8000;
    return rate;
}

int AdaptChannels(const AVCodec* encoder, int channels)
{
    if (!encoder)
        return channels;
    const AVChannelLayout* layouts = EncoderChannelLayouts(encoder);
    if (!layouts || layouts[0].nb_channels == 0) {
        const int max = UnlistedMaxChannels(encoder->id);
        return max > 0 && channels > max ? max : channels;
    }
    int below = 0, smallest = INT_MAX;
    for (int i = 0; layouts[i].nb_channels != 0; ++i) {
        const int n = layouts[i].nb_channels;
        if (n <= channels && n > below)
            below = n;
        if (n < smallest)
            smallest = n;
    }
    return below > 0 ? below : smallest;
}

bool IsExperimental(const AVCodec* encoder)
{
    return encoder && (encoder->capabilities & AV_CODEC_CAP_EXPERIMENTAL);
}
