// Encoder parameter rules, frame re-timing, audio frame sizing and tags:
// the pure parts of a conversion, as tables.
#include "convert/audio_frames.h"
#include "convert/encoder_adapt.h"
#include "convert/encoder_formats.h"
#include "convert/encoder_setup.h"
#include "convert/encoder_rules.h"
#include "convert/frame_timing.h"
#include "convert/output_metadata.h"
#include "engine/media_engine.h"
#include "tests/support/media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

TEST(ConvertRules, VideoParametersByCodec)
{
    struct Row {
        AVCodecID id;
        AVRational inRate;
        int tbNum, tbDen, w, h;
        int64_t bitRate;
        int maxB, flags;
        const char* option;
        const char* value;
        bool experimental;
    };
    const int mpeg4Flags = AV_CODEC_FLAG_4MV | AV_CODEC_FLAG_QPEL;
    const Row rows[] = {
        {AV_CODEC_ID_MPEG1VIDEO, {30000, 1001}, 1001, 30000, 352, 288, 800000, 2, 0, "mbd", "rd", false},
        {AV_CODEC_ID_MPEG1VIDEO, {12, 1}, 1, 25, 352, 288, 800000, 2, 0, "mbd", "rd", false},
        {AV_CODEC_ID_MPEG2VIDEO, {50, 1}, 1, 25, 320, 240, 1150000, 2, 0, nullptr, nullptr, false},
        {AV_CODEC_ID_MPEG2VIDEO, {24000, 1001}, 1001, 24000, 320, 240, 1150000, 2, 0, nullptr, nullptr, false},
        {AV_CODEC_ID_MPEG2VIDEO, {2997, 100}, 1001, 30000, 320, 240, 1150000, 2, 0, nullptr, nullptr, false},
        {AV_CODEC_ID_MPEG2VIDEO, {0, 0}, 1, 25, 320, 240, 1150000, 2, 0, nullptr, nullptr, false},
        {AV_CODEC_ID_MPEG4, {120000, 1001}, 546, 65535, 320, 240, 0, 2, mpeg4Flags, nullptr, nullptr, false},
        {AV_CODEC_ID_MPEG4, {25, 1}, 1, 25, 320, 240, 0, 2, mpeg4Flags, nullptr, nullptr, false},
        {AV_CODEC_ID_DVVIDEO, {30, 1}, 1, 25, 720, 576, 0, -1, 0, nullptr, nullptr, false},
        {AV_CODEC_ID_H264, {24000, 1001}, 1001, 24000, 320, 240, 0, -1, 0, "motion-est", "tesa", false},
        {AV_CODEC_ID_SNOW, {25, 1}, 1, 25, 320, 240, 0, -1, 0, "motion_est", "iter", true},
        {AV_CODEC_ID_FLV1, {15, 1}, 1, 15, 320, 240, 0, -1, 0, nullptr, nullptr, false},
        {AV_CODEC_ID_MSMPEG4V3, {0, 0}, 1, 25, 320, 240, 0, -1, 0, nullptr, nullptr, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(avcodec_get_name(r.id));
        const VideoParams p = VideoParamsFor(r.id, r.inRate, 320, 240);
        EXPECT_EQ(p.timeBase.num, r.tbNum);
        EXPECT_EQ(p.timeBase.den, r.tbDen);
        EXPECT_EQ(p.width, r.w);
        EXPECT_EQ(p.height, r.h);
        EXPECT_EQ(p.bitRate, r.bitRate);
        EXPECT_EQ(p.maxBFrames, r.maxB);
        EXPECT_EQ(p.extraFlags, r.flags);
        EXPECT_STREQ(p.optionName, r.option);
        EXPECT_STREQ(p.optionValue, r.value);
        EXPECT_EQ(p.experimental, r.experimental);
    }
    EXPECT_EQ(kFixedQuality, 708);
}

// The display aspect w * sar / h survives a change of size; what is not
// known stays unset.
TEST(ConvertRules, SampleAspectKeepsTheDisplayAspect)
{
    struct Row {
        AVRational in;
        int inW, inH, outW, outH;
        AVRational want;
    };
    const Row rows[] = {
        {{64, 45}, 720, 576, 720, 576, {64, 45}}, // same size: as it came
        {{64, 45}, 720, 576, 352, 288, {16, 11}}, // 16:9 at 352x288
        {{8, 9}, 720, 480, 352, 288, {12, 11}},   // 4:3 at 352x288
        {{0, 1}, 640, 360, 352, 288, {16, 11}},   // square pixels, 16:9
        {{0, 1}, 640, 360, 640, 360, {0, 1}},     // nothing known, nothing said
        {{1, 1}, 0, 0, 352, 288, {1, 1}},         // no source size: as it came
    };
    for (const Row& r : rows) {
        const AVRational got = OutputSampleAspect(r.in, r.inW, r.inH, r.outW, r.outH);
        EXPECT_EQ(av_cmp_q(got, r.want), 0) << r.inW << "x" << r.inH << " -> " << r.outW << "x" << r.outH << ": "
                                             << got.num << "/" << got.den;
        EXPECT_GT(got.den, 0);
    }
}

TEST(ConvertRules, AudioParametersInOrder)
{
    static const int k44and48[] = {44100, 48000, 0};
    static const int k8k[] = {8000, 0};
    struct Row {
        AVCodecID id;
        const int* rates;
        int inRate, inChannels;
        const char* muxer;
        int rate, channels;
    };
    const Row rows[] = {
        {AV_CODEC_ID_MP2, nullptr, 48000, 6, "mpeg", 48000, 2},   // 6 channels become 2
        {AV_CODEC_ID_MP2, nullptr, 48000, 0, "mpeg", 48000, 1},   // none becomes 1
        {AV_CODEC_ID_MP2, k44and48, 22050, 1, "mpeg", 44100, 1},  // unlisted rate: the first listed
        {AV_CODEC_ID_MP2, k44and48, 48000, 2, "mpeg", 48000, 2},  // listed rate kept
        {AV_CODEC_ID_ADPCM_SWF, nullptr, 48000, 2, "swf", 44100, 2},
        {AV_CODEC_ID_MP3, nullptr, 22050, 2, "swf", 22050, 2},
        {AV_CODEC_ID_MP3, nullptr, 11025, 2, "swf", 11025, 2},
        {AV_CODEC_ID_SPEEX, nullptr, 44100, 2, "flv", 16000, 1},
        {AV_CODEC_ID_SPEEX, nullptr, 8000, 2, "flv", 16000, 1},
        {AV_CODEC_ID_SPEEX, nullptr, 32000, 2, "ogg", 32000, 2},
        {AV_CODEC_ID_SPEEX, nullptr, 44100, 1, "ogg", 16000, 1},
        {AV_CODEC_ID_MP3, nullptr, 22050, 1, "flv", 44100, 1},
        {AV_CODEC_ID_VORBIS, nullptr, 48000, 2, "matroska", 44100, 2},
        {AV_CODEC_ID_VORBIS, k8k, 22050, 2, "matroska", 44100, 2},
        {AV_CODEC_ID_AAC, nullptr, 48000, 2, "FLV", 48000, 2}, // muxer names are case-sensitive
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(avcodec_get_name(r.id)) + " in " + r.muxer + " from " + std::to_string(r.inRate));
        const AudioParams p = AudioParamsFor(r.id, r.rates, r.inRate, r.inChannels, r.muxer);
        EXPECT_EQ(p.sampleRate, r.rate);
        EXPECT_EQ(p.channels, r.channels);
    }
}

TEST(ConvertRules, FormatChoiceTakesTheWantedOrTheFirstListed)
{
    const AVCodec* mpeg4 = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    const AVCodec* ffv1 = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    ASSERT_TRUE(mpeg4 && aac && pcm && ffv1);
    EXPECT_EQ(CMediaEngine::ChoosePixelFormat(mpeg4, AV_PIX_FMT_YUV420P), AV_PIX_FMT_YUV420P);
    EXPECT_EQ(CMediaEngine::ChoosePixelFormat(mpeg4, AV_PIX_FMT_RGB24), EncoderPixelFormats(mpeg4)[0]);
    EXPECT_EQ(CMediaEngine::ChoosePixelFormat(ffv1, AV_PIX_FMT_YUV444P), AV_PIX_FMT_YUV444P);
    EXPECT_EQ(CMediaEngine::ChoosePixelFormat(aac, AV_PIX_FMT_YUV420P), AV_PIX_FMT_NONE);
    EXPECT_EQ(CMediaEngine::ChoosePixelFormat(nullptr, AV_PIX_FMT_YUV420P), AV_PIX_FMT_NONE);
    EXPECT_EQ(CMediaEngine::ChooseSampleFormat(aac, AV_SAMPLE_FMT_FLT), AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(CMediaEngine::ChooseSampleFormat(aac, AV_SAMPLE_FMT_FLTP), AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(CMediaEngine::ChooseSampleFormat(pcm, AV_SAMPLE_FMT_FLT), AV_SAMPLE_FMT_S16);
    // Listed only in the other layout: the same sample type in that layout.
    if (const AVCodec* mp2 = avcodec_find_encoder(AV_CODEC_ID_MP2)) {
        EXPECT_EQ(CMediaEngine::ChooseSampleFormat(mp2, AV_SAMPLE_FMT_S16P), AV_SAMPLE_FMT_S16);
    }
    if (const AVCodec* lame = avcodec_find_encoder_by_name("libmp3lame")) {
        EXPECT_EQ(CMediaEngine::ChooseSampleFormat(lame, AV_SAMPLE_FMT_FLT), AV_SAMPLE_FMT_FLTP);
        EXPECT_EQ(CMediaEngine::ChooseSampleFormat(lame, AV_SAMPLE_FMT_S16), AV_SAMPLE_FMT_S16P);
    }
    EXPECT_EQ(CMediaEngine::ChooseSampleFormat(mpeg4, AV_SAMPLE_FMT_S16), AV_SAMPLE_FMT_NONE);
}

namespace {
// Places pictures stamped timesUs (microseconds from the start) on a
// constant-rate output the way the conversion does (a picture stays until
// the next one is due; the last one lasts until endUs) and returns, for
// every output frame, the index of the picture it shows (-1: none yet).
std::vector<int> Place(const std::vector<int64_t>& timesUs, double frameUs, int64_t endUs)
{
    std::vector<int> shown;
    int held = -1;
    for (size_t i = 0; i < timesUs.size(); ++i) {
        const int64_t first = NearestFrame(static_cast<double>(timesUs[i]), frameUs);
        while (static_cast<int64_t>(shown.size()) < first)
            shown.push_back(held);
        held = static_cast<int>(i);
    }
    const int64_t frames = NearestFrame(static_cast<double>(endUs), frameUs);
    while (static_cast<int64_t>(shown.size()) < frames)
        shown.push_back(held);
    return shown;
}

// The picture an output frame at time t shows: the picture nearest to t,
// i.e. the last one stamped before half a frame after t (a later one is
// nearer to the next frame).
int DueAt(const std::vector<int64_t>& timesUs, double tUs, double frameUs)
{
    int due = -1;
    for (size_t i = 0; i < timesUs.size(); ++i)
        if (static_cast<double>(timesUs[i]) < tUs + frameUs / 2)
            due = static_cast<int>(i);
    return due;
}

std::vector<int64_t> Regular(double rate, int count, int64_t fromUs = 0)
{
    std::vector<int64_t> t;
    for (int i = 0; i < count; ++i)
        t.push_back(fromUs + static_cast<int64_t>(i * 1e6 / rate));
    return t;
}
} // namespace

namespace {
// Whether FFmpeg opens the encoder with these parameters: the oracle for
// every adaptation rule below.
bool OpensVideo(const char* name, AVPixelFormat fmt, int w, int h, bool strictLowered = false,
                const char* option = nullptr, const char* value = nullptr)
{
    const AVCodec* c = avcodec_find_encoder_by_name(name);
    CodecContextPtr ctx(avcodec_alloc_context3(c));
    if (!c || !ctx)
        return false;
    ctx->pix_fmt = fmt;
    ctx->width = w;
    ctx->height = h;
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    if (strictLowered)
        ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (option)
        av_opt_set(ctx->priv_data, option, value, 0);
    return avcodec_open2(ctx.get(), c, nullptr) == 0;
}

bool OpensAudio(const char* name, int rate, int channels, bool strictLowered = false)
{
    const AVCodec* c = avcodec_find_encoder_by_name(name);
    CodecContextPtr ctx(avcodec_alloc_context3(c));
    const AVSampleFormat* formats = c ? EncoderSampleFormats(c) : nullptr;
    if (!ctx || !formats)
        return false;
    ctx->sample_fmt = formats[0];
    ctx->sample_rate = rate;
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->time_base = AVRational{1, rate};
    if (strictLowered)
        ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    return avcodec_open2(ctx.get(), c, nullptr) == 0;
}
} // namespace

// Sizes: FFmpeg refuses the input's own size, and takes the adapted one.
TEST(EncoderAdaptation, SizesTheEncoderRefusesAreRoundedToOnesItTakes)
{
    av_log_set_level(AV_LOG_QUIET);
    struct Row {
        const char* encoder;
        int w, h;
        // false: not tried as it is (amv refuses only at the first picture;
        // libx264 refuses odd 4:2:0 sizes but leaks on that refusal)
        bool refusedAsIs;
    };
    const Row rows[] = {
        {"h263", 321, 241, true},    {"h263", 320, 240, true},     {"h261", 640, 480, true},
        {"libx264", 321, 241, false}, {"rv10", 321, 241, true},     {"rv20", 321, 241, true},
        {"cinepak", 321, 241, true}, {"msvideo1", 321, 241, true}, {"avui", 640, 480, true},
        {"h263p", 321, 241, true},   {"amv", 320, 241, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.encoder);
        const AVCodec* c = avcodec_find_encoder_by_name(r.encoder);
        if (!c)
            continue;
        const AVPixelFormat fmt = ChooseEncoderPixelFormat(c, AV_PIX_FMT_YUV420P);
        ASSERT_NE(fmt, AV_PIX_FMT_NONE);
        const bool strict = IsExperimental(c);
        if (r.refusedAsIs) {
            EXPECT_FALSE(OpensVideo(r.encoder, fmt, r.w, r.h, strict)) << r.w << "x" << r.h << " is taken as it is";
        }
        int w = r.w, h = r.h;
        ASSERT_TRUE(AdaptVideoSize(c->id, fmt, w, h));
        EXPECT_TRUE(OpensVideo(r.encoder, fmt, w, h, strict)) << w << "x" << h;
        // Rounded, not moved far: within one 16-pixel block, except for the
        // fixed picture formats.
        if (c->id != AV_CODEC_ID_H261 && c->id != AV_CODEC_ID_H263 && c->id != AV_CODEC_ID_AVUI) {
            EXPECT_LE(r.w - w, 15);
            EXPECT_LE(r.h - h, 15);
        }
    }
    // The nearest H.263 picture format to 321x241 is CIF (352x288): the
    // other formats are further away in both directions.
    int w = 321, h = 241;
    ASSERT_TRUE(AdaptVideoSize(AV_CODEC_ID_H263, AV_PIX_FMT_YUV420P, w, h));
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);
    // DNxHR takes 321x241 rounded to 4:2:2 (even width) with its profile;
    // under 256x120 nothing fits.
    w = 321;
    h = 241;
    ASSERT_TRUE(AdaptVideoSize(AV_CODEC_ID_DNXHD, AV_PIX_FMT_YUV422P, w, h));
    const char* option = nullptr;
    const char* value = nullptr;
    VideoProfileOption(AV_CODEC_ID_DNXHD, option, value);
    EXPECT_FALSE(OpensVideo("dnxhd", AV_PIX_FMT_YUV422P, w, h));
    EXPECT_TRUE(OpensVideo("dnxhd", AV_PIX_FMT_YUV422P, w, h, false, option, value));
    w = 160;
    h = 120;
    EXPECT_FALSE(AdaptVideoSize(AV_CODEC_ID_DNXHD, AV_PIX_FMT_YUV422P, w, h));
    EXPECT_FALSE(OpensVideo("dnxhd", AV_PIX_FMT_YUV422P, 160, 120, false, option, value));
}

namespace {
// Whether the ffmpeg command line codes 2 pictures of w x h with the
// encoder into the muxer, at the fixed quantiser (and extra options), into
// a file that ffprobe reads both back from. An encoder that ends the
// process counts as not coding them.
bool CliCodesPictures(const char* encoder, const char* muxer, const char* extra, int w, int h)
{
    const std::string out = TestDir() + "/size_" + encoder + "_" + muxer;
    char args[512];
    std::snprintf(args, sizeof args,
                  "ffmpeg -v quiet -y -f lavfi -i testsrc=s=%dx%d:r=25:d=0.08 -c:v %s -q:v 6 %s -f %s %s", w, h, encoder,
                  extra, muxer, ShellQuote(out).c_str());
    const bool made = RunCommand(args) == 0;
    const bool read = made && CountVideoFrames(out) == 2;
    std::remove(out.c_str());
    return read;
}
} // namespace

// Sizes that end the encoder (svq1's assertion, which ends the process),
// that it refuses at the first picture (RealVideo 1), whose pictures the
// muxer refuses (rm's 64 KiB packet) or cannot read back (ASF's 16 MiB
// object): the command line fails at the source's size and codes the one
// the rules give, which keeps the source's shape.
TEST(EncoderAdaptation, SizesTooLargeForTheEncoderOrMuxerShrinkToOnesThatWork)
{
    av_log_set_level(AV_LOG_QUIET);
    struct Row {
        const char* encoder;
        const char* muxer;
        int w, h;
        const char* extra; // the picture cap the rules give RealVideo
    };
    const char* const rateCap = "-maxrate 12M -bufsize 480k";
    const Row rows[] = {
        {"svq1", "mov", 3840, 2160, ""},    {"rv10", "rm", 1920, 1080, rateCap}, {"rv10", "rm", 3840, 2160, rateCap},
        {"rv20", "rm", 3840, 2160, rateCap}, {"v308", "asf", 3840, 2160, ""},    {"v210", "asf", 3840, 2160, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.encoder) + " in " + r.muxer + " from " + std::to_string(r.w) + "x" +
                     std::to_string(r.h));
        const AVCodec* c = avcodec_find_encoder_by_name(r.encoder);
        if (!c)
            continue;
        const AVPixelFormat fmt = ChooseEncoderPixelFormat(c, AV_PIX_FMT_YUV420P);
        ASSERT_NE(fmt, AV_PIX_FMT_NONE);
        VideoSource src;
        src.width = r.w;
        src.height = r.h;
        src.frameRate = AVRational{25, 1};
        src.pixFmt = AV_PIX_FMT_YUV420P;
        src.muxerName = r.muxer;
        CodecContextPtr ctx(avcodec_alloc_context3(c));
        int w = 0, h = 0;
        ASSERT_TRUE(ConfigureVideoEncoder(ctx.get(), c, src, fmt, w, h));
        std::printf("[ size ] %s in %s: %dx%d from %dx%d\n", r.encoder, r.muxer, w, h, r.w, r.h);
        EXPECT_FALSE(CliCodesPictures(r.encoder, r.muxer, r.extra, r.w, r.h)) << "the source's size works";
        EXPECT_TRUE(CliCodesPictures(r.encoder, r.muxer, r.extra, w, h)) << w << "x" << h << " does not";
        EXPECT_NEAR(static_cast<double>(w) / h, static_cast<double>(r.w) / r.h, 0.01 * r.w / r.h);
    }
}

// Formats: full range for the JPEG encoders, a format swscale can write.
TEST(EncoderAdaptation, PixelFormatsTheEncoderReallyTakes)
{
    for (const char* name : {"mjpeg", "ljpeg"}) {
        const AVCodec* c = avcodec_find_encoder_by_name(name);
        ASSERT_NE(c, nullptr);
        SCOPED_TRACE(name);
        EXPECT_FALSE(OpensVideo(name, AV_PIX_FMT_YUV420P, 320, 240));
        const AVPixelFormat fmt = ChooseEncoderPixelFormat(c, AV_PIX_FMT_YUV420P);
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->log2_chroma_w, 1);
        EXPECT_EQ(d->log2_chroma_h, 1);
        EXPECT_TRUE(OpensVideo(name, fmt, 320, 240)) << av_get_pix_fmt_name(fmt);
    }
    // Every format of smc is a palette format, which swscale cannot write.
    if (const AVCodec* smc = avcodec_find_encoder_by_name("smc")) {
        const AVPixelFormat* formats = EncoderPixelFormats(smc);
        ASSERT_NE(formats, nullptr);
        for (int i = 0; formats[i] != AV_PIX_FMT_NONE; ++i)
            EXPECT_FALSE(sws_isSupportedOutput(formats[i]));
        EXPECT_EQ(ChooseEncoderPixelFormat(smc, AV_PIX_FMT_YUV420P), AV_PIX_FMT_NONE);
    }
    // zmbv lists a palette format first: the first one swscale can write.
    if (const AVCodec* zmbv = avcodec_find_encoder_by_name("zmbv")) {
        const AVPixelFormat* formats = EncoderPixelFormats(zmbv);
        ASSERT_NE(formats, nullptr);
        ASSERT_FALSE(sws_isSupportedOutput(formats[0]));
        AVPixelFormat first = AV_PIX_FMT_NONE;
        for (int i = 0; first == AV_PIX_FMT_NONE && formats[i] != AV_PIX_FMT_NONE; ++i)
            if (sws_isSupportedOutput(formats[i]))
                first = formats[i];
        EXPECT_EQ(ChooseEncoderPixelFormat(zmbv, AV_PIX_FMT_YUV420P), first);
        EXPECT_TRUE(OpensVideo("zmbv", first, 320, 240));
    }
    // rawvideo lists nothing and takes the decoder's own format.
    const AVCodec* raw = avcodec_find_encoder_by_name("rawvideo");
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(EncoderPixelFormats(raw), nullptr);
    EXPECT_EQ(ChooseEncoderPixelFormat(raw, AV_PIX_FMT_RGB24), AV_PIX_FMT_RGB24);
    EXPECT_TRUE(OpensVideo("rawvideo", AV_PIX_FMT_RGB24, 321, 241));
}

// Rates and channels: 48 kHz stereo, as the input gives them.
TEST(EncoderAdaptation, RatesAndChannelsTheEncoderTakes)
{
    struct Row {
        const char* encoder;
        const char* muxer;
        int rate, channels;
    };
    const Row rows[] = {
        {"libgsm", "matroska", 48000, 2},  {"libgsm_ms", "avi", 48000, 2}, {"g723_1", "avi", 48000, 2},
        {"g722", "avi", 48000, 2},         {"nellymoser", "flv", 48000, 2}, {"real_144", "rm", 48000, 2},
        {"adpcm_swf", "avi", 48000, 2},    {"g726", "avi", 48000, 2},     {"mp2", "avi", 8000, 6},
        {"ac3", "avi", 22050, 2},          {"libopus", "matroska", 44100, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.encoder);
        const AVCodec* c = avcodec_find_encoder_by_name(r.encoder);
        if (!c)
            continue;
        const AudioParams p = EncoderAudioParams(c, r.rate, r.channels, r.muxer);
        EXPECT_TRUE(OpensAudio(r.encoder, p.sampleRate, p.channels)) << p.sampleRate << " Hz " << p.channels;
        // An input rate the encoder does not list gives its first listed
        // rate; listed layouts give the largest count up to the input's.
        const int* rates = EncoderSampleRates(c);
        if (rates && std::strcmp(r.muxer, "flv") != 0) {
            bool listed = false;
            for (int i = 0; rates[i]; ++i)
                listed = listed || rates[i] == r.rate;
            EXPECT_EQ(p.sampleRate, listed ? r.rate : rates[0]);
        }
        if (const AVChannelLayout* layouts = EncoderChannelLayouts(c)) {
            int most = 0;
            for (int i = 0; layouts[i].nb_channels; ++i)
                if (layouts[i].nb_channels <= std::min(r.channels, 2))
                    most = std::max(most, layouts[i].nb_channels);
            EXPECT_EQ(p.channels, most);
        }
    }
    // The encoders that refuse 48 kHz stereo as it comes.
    for (const char* name : {"libgsm", "g723_1", "nellymoser", "real_144", "adpcm_swf", "g726"}) {
        if (avcodec_find_encoder_by_name(name)) {
            EXPECT_FALSE(OpensAudio(name, 48000, 2)) << name;
        }
    }
}

// Experimental encoders open only with strict compliance lowered; the set
// of them comes from FFmpeg's capability flags.
TEST(EncoderAdaptation, ExperimentalEncodersRunWithStrictLowered)
{
    int seen = 0;
    void* it = nullptr;
    while (const AVCodec* c = av_codec_iterate(&it)) {
        if (!av_codec_is_encoder(c) || !(c->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
            continue;
        EXPECT_TRUE(IsExperimental(c)) << c->name;
        if (c->type == AVMEDIA_TYPE_AUDIO && EncoderSampleFormats(c) && std::strcmp(c->name, "truehd") != 0 &&
            std::strcmp(c->name, "mlp") != 0) {
            const AudioParams p = EncoderAudioParams(c, 48000, 2, "matroska");
            EXPECT_FALSE(OpensAudio(c->name, p.sampleRate, p.channels, false)) << c->name;
            EXPECT_TRUE(OpensAudio(c->name, p.sampleRate, p.channels, true)) << c->name;
            ++seen;
        }
    }
    EXPECT_GT(seen, 0);
    const AVCodec* avui = avcodec_find_encoder_by_name("avui");
    if (avui) {
        EXPECT_TRUE(IsExperimental(avui));
        EXPECT_FALSE(OpensVideo("avui", AV_PIX_FMT_UYVY422, 720, 576, false));
        EXPECT_TRUE(OpensVideo("avui", AV_PIX_FMT_UYVY422, 720, 576, true));
    }
}

TEST(FrameTiming, EveryOutputFrameShowsThePictureNearestToItsTime)
{
    struct Case {
        const char* name;
        std::vector<int64_t> timesUs;
        double outRate;
        int64_t endUs;
    };
    std::vector<int64_t> hole = Regular(25, 50);
    for (int64_t t : Regular(25, 50, 4000000))
        hole.push_back(t);
    std::vector<int64_t> change = Regular(25, 60);
    for (int64_t t : Regular(30, 78, 2400000))
        change.push_back(t / 1000 * 1000); // milliseconds, as Matroska stores them
    std::vector<int64_t> vfr;
    for (int i = 0; i < 250; ++i)
        if (i % 10 == 0 || i % 10 == 1 || i % 10 == 3 || i % 10 == 6)
            vfr.push_back(i * 20000);
    const Case cases[] = {
        {"50 into 25", Regular(50, 100), 25, 2000000},
        {"10 into 25", Regular(10, 20), 25, 2000000},
        {"25 into 25", Regular(25, 50), 25, 2000000},
        {"film into 25", Regular(24000.0 / 1001, 48), 25, 2002000},
        {"25 into 30", Regular(25, 50), 30, 2000000},
        {"2 s hole", hole, 25, 6000000},
        {"25 then 30", change, 25, 5000000},
        {"variable", vfr, 25, 5000000},
        {"late start", Regular(25, 25, 3000000), 25, 4000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double frameUs = 1e6 / c.outRate;
        const std::vector<int> shown = Place(c.timesUs, frameUs, c.endUs);
        // Constant rate up to the end: the whole frames nearest to the
        // duration.
        EXPECT_EQ(static_cast<double>(shown.size()), std::round(static_cast<double>(c.endUs) / frameUs));
        for (size_t k = 0; k < shown.size(); ++k)
            ASSERT_EQ(shown[k], DueAt(c.timesUs, static_cast<double>(k) * frameUs, frameUs)) << "frame " << k;
    }
}

TEST(FrameTiming, PicturesWithoutTimestampsFollowTheOneBefore)
{
    constexpr int64_t none = AV_NOPTS_VALUE;
    EXPECT_EQ(PictureTime(none, 0, none, 40000.0), 0);
    EXPECT_EQ(PictureTime(none, 0, 80000, 40000.0), 120000);
    EXPECT_EQ(PictureTime(1500000, 1400000, none, 40000.0), 100000); // a stream that starts at 1.4 s
    EXPECT_EQ(PictureTime(1400000, 1400000, 900000, 40000.0), 0);    // the timestamp wins
    EXPECT_EQ(FrameUsOfRate({25, 1}, 1.0), 40000.0);
    EXPECT_EQ(FrameUsOfRate({0, 1}, 33.0), 33.0);
    EXPECT_EQ(FrameUsOfRate({90000, 1}, 40000.0), 40000.0); // a time base posing as a rate
    EXPECT_EQ(FrameUsOfTimeBase({1001, 30000}), 1e6 * 1001 / 30000);
}

TEST(FrameTiming, CommonStartAndAudioMismatch)
{
    EXPECT_TRUE(NeedsCommonStart(AV_CODEC_ID_MPEG4, "avi"));
    EXPECT_TRUE(NeedsCommonStart(AV_CODEC_ID_FLV1, "swf"));
    EXPECT_TRUE(NeedsCommonStart(AV_CODEC_ID_MPEG2VIDEO, "mpegts"));
    EXPECT_FALSE(NeedsCommonStart(AV_CODEC_ID_MPEG4, "mp4"));
    EXPECT_FALSE(NeedsCommonStart(AV_CODEC_ID_H264, "matroska"));
    EXPECT_FALSE(NeedsCommonStart(AV_CODEC_ID_NONE, nullptr));

    struct Row {
        int64_t chunk, written, tolerance, want;
    };
    const Row rows[] = {
        {48000, 48000, 1440, 0},       // in place
        {48500, 48000, 1440, 0},       // jitter within the tolerance
        {96000, 48000, 1440, 48000},   // a 1 s gap: silence
        {47000, 48000, 1440, 0},       // small overlap kept
        {40000, 48000, 1440, -8000},   // overlap: dropped
    };
    for (const Row& r : rows)
        EXPECT_EQ(AudioMismatch(r.chunk, r.written, r.tolerance), r.want) << r.chunk << " " << r.written;
}

TEST(AudioFrames, FrameBytesByTheThreeRulesWithinTheBuffer)
{
    struct Row {
        int encFrame, outBytes, decFrame, inBytes, decRate, want;
    };
    const Row rows[] = {
        {1152, 4, 1024, 8, 48000, 4608},        // encoder frame of s16 stereo
        {1024, 8, 1152, 4, 44100, 8192},        // aac: 1024 float stereo
        {0, 4, 1152, 4, 44100, 4608},           // PCM encoder, mp2 decoder: 4608 bytes
        {1, 4, 0, 4, 8000, 32000},              // one second of input
        {0, 8, 0, 24, 48000, 192000},           // one second of 6 x s32 does not fit: cut
        {0, 4, 1001, 6, 44100, 6004},           // whole output samples only
        {0, 4, 1152, 2, 44100, 2304},           // mono input into a stereo encoder
        {0, 0, 1152, 4, 44100, 0},              // no sample size: nothing
        {0, 4, 1152, 0, 44100, 0},
    };
    for (const Row& r : rows) {
        const int got = AudioFrameBytes(r.encFrame, r.outBytes, r.decFrame, r.inBytes, r.decRate, 192000);
        EXPECT_EQ(got, r.want) << r.encFrame << "/" << r.decFrame << "/" << r.decRate;
        EXPECT_LE(got, 192000);
    }
}

TEST(OutputTags, SixTagsInOrderWithTheFilesOwnName)
{
    const std::time_t t = 1700000000; // 2023-11-14 22:13:20 UTC
    const auto tags = OutputTags("/data/clips/clip_new_0.mp4", t);
    ASSERT_EQ(tags.size(), 6u);
    const char* keys[] = {"title", "author", "copyright", "date", "comment", "encoder"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(tags[i].first, keys[i]);
    EXPECT_EQ(tags[0].second, "clip_new_0.mp4");
    EXPECT_EQ(tags[1].second, "Dravik");
    EXPECT_NE(tags[2].second.find("Dravik"), std::string::npos);
    EXPECT_EQ(tags[3].second, "UTC 2023-11-14 22:13:20");
    EXPECT_EQ(tags[4].second, "Created by Lumatrans 1.0");
    EXPECT_EQ(tags[5].second, "Dravik");
    EXPECT_EQ(OutputTags("clip_new_3.avi", t)[0].second, "clip_new_3.avi");
}

// Slice-threaded encoders get a slice a processor, not the automatic count's
// one more (one processor would code two slices while the rest wait); frame
// threads and a library's own threads keep the automatic count.
TEST(EncoderThreads, ASliceAProcessorWithinTheAutomaticLimits)
{
    struct Case {
        const char* encoder;
        int processors;
        int height;
        int expected;
    };
    const Case cases[] = {
        {"mpeg4", 2, 720, 2},       {"mpeg2video", 8, 1080, 8}, {"mpeg1video", 1, 288, 1},
        {"mpeg4", 0, 720, 1},       // an unknown processor count still codes
        {"mpeg4", 64, 2160, 16},    // never more than the automatic count's most
        {"mpeg2video", 8, 48, 3},   // no more slices than rows of 16 pixels
        {"mpeg4", 4, 0, 4},         // a height not known yet does not limit
        {"ffvhuff", 2, 720, 0},     // frame threads: automatic
        {"mp2", 2, 0, -1},          // no threads: left alone
    };
    for (const Case& c : cases) {
        const AVCodec* encoder = avcodec_find_encoder_by_name(c.encoder);
        ASSERT_NE(encoder, nullptr) << c.encoder;
        EXPECT_EQ(EncoderThreadCount(encoder, c.processors, c.height), c.expected)
            << c.encoder << " on " << c.processors << " processors, " << c.height << " high";
    }
    if (const AVCodec* x264 = avcodec_find_encoder_by_name("libx264")) {
        EXPECT_EQ(EncoderThreadCount(x264, 2, 720), 0); // the library's own threads
    }
    EXPECT_EQ(EncoderThreadCount(nullptr, 2, 720), -1);
}
