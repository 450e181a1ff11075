// Encoder parameter rules, frame re-timing, audio frame sizing and tags:
// the pure parts of a conversion, as tables.
#include "convert/audio_frames.h"
#include "convert/encoder_rules.h"
#include "convert/frame_timing.h"
#include "convert/output_metadata.h"
#include "engine/media_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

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
        {AV_CODEC_ID_MPEG1VIDEO, {30000, 1001}, 1, 25, 352, 288, 800000, 2, 0, "mbd", "rd", false},
        {AV_CODEC_ID_MPEG2VIDEO, {50, 1}, 1, 25, 320, 240, 1150000, 2, 0, nullptr, nullptr, false},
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
    EXPECT_EQ(CMediaEngine::ChoosePixelFormat(mpeg4, AV_PIX_FMT_RGB24), mpeg4->pix_fmts[0]);
    EXPECT_EQ(CMediaEngine::ChoosePixelFormat(ffv1, AV_PIX_FMT_YUV444P), AV_PIX_FMT_YUV444P);
    EXPECT_EQ(CMediaEngine::ChoosePixelFormat(aac, AV_PIX_FMT_YUV420P), AV_PIX_FMT_NONE);
    EXPECT_EQ(CMediaEngine::ChoosePixelFormat(nullptr, AV_PIX_FMT_YUV420P), AV_PIX_FMT_NONE);
    EXPECT_EQ(CMediaEngine::ChooseSampleFormat(aac, AV_SAMPLE_FMT_FLT), AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(CMediaEngine::ChooseSampleFormat(aac, AV_SAMPLE_FMT_FLTP), AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(CMediaEngine::ChooseSampleFormat(pcm, AV_SAMPLE_FMT_FLT), AV_SAMPLE_FMT_S16);
    EXPECT_EQ(CMediaEngine::ChooseSampleFormat(mpeg4, AV_SAMPLE_FMT_S16), AV_SAMPLE_FMT_NONE);
}

namespace {
// Feeds pictures 1..count through the adapter as the conversion thread does
// and records how often each was encoded.
std::map<int, int> Encodes(AVRational inRate, AVRational outTimeBase, int count)
{
    const CFrameRateAdapter adapter(FrameMsOfRate(inRate), FrameMsOfTimeBase(outTimeBase));
    std::map<int, int> encodes;
    int64_t output = 0;
    for (int picture = 1; picture <= count; ++picture) {
        encodes[picture] = adapter.EncodesFor(picture, output);
        output += encodes[picture];
    }
    return encodes;
}

std::vector<int> PicturesEncoded(const std::map<int, int>& encodes, int times)
{
    std::vector<int> pictures;
    for (const auto& [picture, n] : encodes)
        if (n == times)
            pictures.push_back(picture);
    return pictures;
}
} // namespace

TEST(FrameRateAdaptation, DropsAndDoublesByTheTable)
{
    const AVRational out25{1, 25};
    // 50 to 25 fps: 1, 2, 3 encoded, then every even picture from 4 dropped.
    const auto from50 = Encodes({50, 1}, out25, 40);
    EXPECT_EQ(from50.at(1), 1);
    EXPECT_EQ(from50.at(2), 1);
    EXPECT_EQ(from50.at(3), 1);
    for (int p = 4; p <= 40; ++p)
        EXPECT_EQ(from50.at(p), p % 2 == 0 ? 0 : 1) << p;
    EXPECT_TRUE(PicturesEncoded(from50, 2).empty());

    // 20 fps: pictures 1, 4, 8, 12, ... twice; 4 pictures give 5 frames.
    const auto from20 = Encodes({20, 1}, out25, 40);
    std::vector<int> twice20 = {1};
    for (int p = 4; p <= 40; p += 4)
        twice20.push_back(p);
    EXPECT_EQ(PicturesEncoded(from20, 2), twice20);
    EXPECT_TRUE(PicturesEncoded(from20, 0).empty());

    // 24000/1001: 1, 24, 47, 71, 94, 118 twice.
    const auto film = Encodes({24000, 1001}, out25, 130);
    EXPECT_EQ(PicturesEncoded(film, 2), (std::vector<int>{1, 24, 47, 71, 94, 118}));
    EXPECT_TRUE(PicturesEncoded(film, 0).empty());

    // 10 fps: every picture twice (at most one extra encode).
    const auto from10 = Encodes({10, 1}, out25, 30);
    EXPECT_EQ(PicturesEncoded(from10, 2).size(), 30u);

    // Equal rates: nothing changes.
    for (AVRational rate : {AVRational{25, 1}, AVRational{30000, 1001}}) {
        const auto same = Encodes(rate, AVRational{rate.den, rate.num}, 500);
        EXPECT_EQ(PicturesEncoded(same, 1).size(), 500u);
    }
}

TEST(FrameRateAdaptation, GapFillingFromAFirstPictureAt1000ms)
{
    const double outMs = FrameMsOfTimeBase({1, 25});
    // After the first encode (pts 0) the output stands at one frame.
    EXPECT_EQ(GapFrames(1000.0, 1, outMs), 24);
    EXPECT_EQ(GapFrames(1000.0, 25, outMs), 0);
    EXPECT_EQ(GapFrames(79.0, 1, outMs), 0); // less than a frame ahead
    EXPECT_EQ(GapFrames(0.0, 0, outMs), 0);
    EXPECT_EQ(GapFrames(-500.0, 3, outMs), 0);

    struct Row {
        AVCodecID id;
        const char* muxer;
        bool repeats;
    };
    const Row rows[] = {
        {AV_CODEC_ID_MPEG4, "mp4", false},      {AV_CODEC_ID_MPEG2VIDEO, "mpeg", true},
        {AV_CODEC_ID_MPEG2VIDEO, "mpegts", true}, {AV_CODEC_ID_FLV1, "swf", true},
        {AV_CODEC_ID_MPEG1VIDEO, "vcd", false}, {AV_CODEC_ID_H264, "SWF", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.muxer);
        EXPECT_EQ(RepeatsForGap(r.id, r.muxer), r.repeats);
        // What the next picture's pts becomes: the thread either encodes the
        // picture 24 more times (pts 1..24) or jumps the count by 24.
        int64_t output = 1;
        std::vector<int64_t> repeatPts;
        const int64_t gap = GapFrames(1000.0, output, outMs);
        if (RepeatsForGap(r.id, r.muxer))
            for (int64_t i = 0; i < gap; ++i)
                repeatPts.push_back(output++);
        else
            output += gap;
        EXPECT_EQ(output, 25);
        EXPECT_EQ(repeatPts.size(), r.repeats ? 24u : 0u);
        if (r.repeats) {
            EXPECT_EQ(repeatPts.front(), 1);
            EXPECT_EQ(repeatPts.back(), 24);
        }
    }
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

TEST(AudioFrames, DeinterleavesIntoPlanes)
{
    // Three frames of two channels, 4-byte samples: L0 R0 L1 R1 L2 R2.
    const float packed[] = {0.f, 10.f, 1.f, 11.f, 2.f, 12.f};
    float left[3] = {}, right[3] = {};
    uint8_t* planes[] = {reinterpret_cast<uint8_t*>(left), reinterpret_cast<uint8_t*>(right)};
    DeinterleaveSamples(reinterpret_cast<const uint8_t*>(packed), planes, 3, 2, 4);
    EXPECT_EQ(std::vector<float>(left, left + 3), (std::vector<float>{0.f, 1.f, 2.f}));
    EXPECT_EQ(std::vector<float>(right, right + 3), (std::vector<float>{10.f, 11.f, 12.f}));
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
