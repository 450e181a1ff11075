// Container table, muxer look-up and encoder lists.
#include "convert/container_list.h"
#include "convert/encoder_formats.h"
#include "engine/media_engine.h"
#include "tests/support/media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <utility>

namespace {
const std::vector<std::string> kExpectedTexts = {
    "asf(asf,wmv,wma格式文件)", "avi(avi格式文件)",       "flv(flv格式文件)",      "ipod(m4v,m4a格式文件)",
    "matroska(mkv格式文件)",    "mov(mov格式文件)",       "3gp(3gp格式文件)",      "mp4(mp4格式文件)",
    "psp(mp4,psp格式文件)",     "3g2(3g2格式文件)",       "mpeg(mpg,mpeg格式文件)", "dvd(dvd格式文件)",
    "svcd(vob格式文件)",        "vcd(dat格式文件)",       "vob(vob格式文件)",      "mpegts(ts,m2t,m2ts格式文件)",
    "rm(rm,ra格式文件)",        "swf(swf格式文件)",
};

std::string MuxerName(const std::string& text)
{
    return text.substr(0, text.find('('));
}

std::string TextOf(const AVCodec* c)
{
    return std::string(c->name) + "(" + c->long_name + ")";
}

// Whether the ffmpeg command line, left to its own choices of format and
// with the encoder's strict compliance lowered (not the muxer's), makes a file of this muxer that ffprobe
// reads back with the encoder's codec: tried at 48 kHz stereo and again at
// 8 kHz mono, with a 352x288 4:2:0 picture (a size every size-bound
// encoder takes; the format the lists are built for). The other stream kind gets the muxer's default encoder.
bool CommandLineWrites(const AVOutputFormat* fmt, const AVCodec* c)
{
    const bool video = c->type == AVMEDIA_TYPE_VIDEO;
    const AVCodec* other = avcodec_find_encoder(video ? fmt->audio_codec : fmt->video_codec);
    const std::string otherArgs =
        other ? std::string(video ? " -c:a " : " -c:v ") + other->name : std::string(video ? " -an" : " -vn");
    const std::string out = TestDir() + "/cli_" + fmt->name + "_" + c->name;
    for (const char* audio : {"-ac 2 -ar 48000", "-ac 1 -ar 8000"}) {
        const std::string cmd = std::string("ffmpeg -v quiet -y -f lavfi -i testsrc=s=352x288:r=25:d=0.2,format=yuv420p -f lavfi ") +
                                "-i sine=r=48000:d=0.2 " + (video ? "-strict:v -2 -c:v " : "-strict:a -2 -c:a ") + c->name +
                                otherArgs + " " + audio + " -f " + fmt->name + " " + ShellQuote(out);
        if (RunCommand(cmd) != 0)
            continue;
        const AVCodecDescriptor* d = avcodec_descriptor_get(c->id);
        std::string name = Probe(out, "stream=codec_name", video ? "v:0" : "a:0");
        name = name.substr(0, name.find('\n'));
        std::remove(out.c_str());
        if (d && name == d->name)
            return true;
    }
    return false;
}

// An encoder of which swscale can write none of the listed formats.
bool OnlyUnwritableFormats(const AVCodec* c)
{
    const AVPixelFormat* formats = EncoderPixelFormats(c);
    if (c->type != AVMEDIA_TYPE_VIDEO || !formats)
        return false;
    for (int i = 0; formats[i] != AV_PIX_FMT_NONE; ++i)
        if (sws_isSupportedOutput(formats[i]))
            return false;
    return true;
}

struct Lists {
    std::vector<std::string> videoTexts, audioTexts;
    std::vector<uint32_t> videoIds, audioIds;
};

class ConvertLists : public ::testing::Test {
protected:
    Lists ListFor(const std::string& muxer)
    {
        Lists l;
        EXPECT_EQ(m_engine.FindOutputFormat(muxer.c_str()), 1) << muxer;
        EXPECT_EQ(m_engine.ListEncoders(l.videoTexts, l.videoIds, l.audioTexts, l.audioIds), 1) << muxer;
        return l;
    }
    CMediaEngine m_engine;
};
} // namespace

TEST(ContainerList, EighteenTextsInOrderReplacingOldContent)
{
    std::vector<std::string> texts = {"left over"};
    ListContainers(texts);
    EXPECT_EQ(texts, kExpectedTexts);
}

TEST_F(ConvertLists, FindsExactNamesOnlyAndTheFirstRegisteredMuxer)
{
    for (const std::string& text : kExpectedTexts) {
        const std::string name = MuxerName(text);
        const AVOutputFormat* first = nullptr;
        void* opaque = nullptr;
        while (const AVOutputFormat* m = av_muxer_iterate(&opaque))
            if (!first && name == m->name)
                first = m;
        ASSERT_NE(first, nullptr) << name << " is not in this FFmpeg build";
        EXPECT_EQ(m_engine.FindOutputFormat(name.c_str()), 1) << name;
        EXPECT_EQ(m_engine.OutputFormat(), first) << name;
    }
    const char* misses[] = {"MP4", "Avi", "mp4 ", "mov,mp4", "mpeg(mpg,mpeg格式文件)", "", "no-such-muxer"};
    for (const char* name : misses) {
        ASSERT_EQ(m_engine.FindOutputFormat("mp4"), 1);
        EXPECT_EQ(m_engine.FindOutputFormat(name), 0) << name;
        EXPECT_EQ(m_engine.OutputFormat(), nullptr) << name;
    }
    ASSERT_EQ(m_engine.FindOutputFormat("mp4"), 1);
    EXPECT_EQ(m_engine.FindOutputFormat(nullptr), 0);
    EXPECT_EQ(m_engine.OutputFormat(), nullptr);
}

TEST_F(ConvertLists, NoMuxerGivesEmptyLists)
{
    Lists l;
    l.videoTexts = {"x"};
    l.audioIds = {1};
    m_engine.FindOutputFormat("no-such-muxer");
    EXPECT_EQ(m_engine.ListEncoders(l.videoTexts, l.videoIds, l.audioTexts, l.audioIds), 0);
    EXPECT_TRUE(l.videoTexts.empty() && l.videoIds.empty() && l.audioTexts.empty() && l.audioIds.empty());
}

// How long the lists take: the first selection of each container tries
// its encoders, later ones come from the cache (this test runs before any
// other builds a list in this process). Printed, not asserted.
TEST_F(ConvertLists, ListBuildTimeFirstAndCached)
{
    std::vector<std::string> texts;
    ListContainers(texts);
    for (int pass = 0; pass < 2; ++pass) {
        double slowest = 0, total = 0;
        std::string slowestName;
        for (const std::string& text : texts) {
            const auto start = std::chrono::steady_clock::now();
            ListFor(MuxerName(text));
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            total += s;
            if (s > slowest) {
                slowest = s;
                slowestName = MuxerName(text);
            }
        }
        std::printf("%s: all 18 containers %.3f s, slowest %s %.3f s\n", pass == 0 ? "first" : "cached", total,
                    slowestName.c_str(), slowest);
    }
}

// Checked against the public tag look-up, codec by codec: every codec the
// muxer can store that has an encoder is listed once, in its kind's list,
// the defaults first; "libxvid" follows the MPEG-4 entry exactly once.
TEST_F(ConvertLists, EveryContainerListsStorableEncodersOnceDefaultsFirst)
{
    const AVCodec* xvid = avcodec_find_encoder_by_name("libxvid");
    for (const std::string& text : kExpectedTexts) {
        const std::string muxer = MuxerName(text);
        const Lists l = ListFor(muxer);
        const AVOutputFormat* fmt = m_engine.OutputFormat();
        SCOPED_TRACE(muxer);
        ASSERT_EQ(l.videoTexts.size(), l.videoIds.size());
        ASSERT_EQ(l.audioTexts.size(), l.audioIds.size());

        if (const AVCodec* def = avcodec_find_encoder(fmt->video_codec)) {
            ASSERT_FALSE(l.videoTexts.empty());
            EXPECT_EQ(l.videoTexts[0], TextOf(def));
            EXPECT_EQ(l.videoIds[0], static_cast<uint32_t>(fmt->video_codec));
        }
        if (const AVCodec* def = avcodec_find_encoder(fmt->audio_codec)) {
            ASSERT_FALSE(l.audioTexts.empty());
            EXPECT_EQ(l.audioTexts[0], TextOf(def));
            EXPECT_EQ(l.audioIds[0], static_cast<uint32_t>(fmt->audio_codec));
        }

        // Expected sets from the public API.
        std::set<uint32_t> wantVideo, wantAudio;
        auto consider = [&](AVCodecID id) {
            if (id == AV_CODEC_ID_NONE || !avcodec_find_encoder(id))
                return;
            if (avcodec_get_type(id) == AVMEDIA_TYPE_VIDEO)
                wantVideo.insert(id);
            else if (avcodec_get_type(id) == AVMEDIA_TYPE_AUDIO)
                wantAudio.insert(id);
        };
        consider(fmt->video_codec);
        consider(fmt->audio_codec);
        if (fmt->codec_tag) {
            const AVCodecDescriptor* d = nullptr;
            while ((d = avcodec_descriptor_next(d))) {
                unsigned int tag = 0;
                if (av_codec_get_tag2(fmt->codec_tag, d->id, &tag))
                    consider(d->id);
            }
        }

        std::set<uint32_t> gotVideo;
        for (size_t i = 0; i < l.videoIds.size(); ++i) {
            const uint32_t id = l.videoIds[i];
            EXPECT_EQ(avcodec_get_type(static_cast<AVCodecID>(id)), AVMEDIA_TYPE_VIDEO) << l.videoTexts[i];
            const bool isXvid = xvid && l.videoTexts[i] == TextOf(xvid);
            if (isXvid) {
                ASSERT_GT(i, 0u);
                EXPECT_EQ(l.videoIds[i - 1], static_cast<uint32_t>(AV_CODEC_ID_MPEG4));
                EXPECT_EQ(l.videoTexts[i - 1], TextOf(avcodec_find_encoder(AV_CODEC_ID_MPEG4)));
                continue;
            }
            EXPECT_EQ(l.videoTexts[i], TextOf(avcodec_find_encoder(static_cast<AVCodecID>(id))));
            EXPECT_TRUE(gotVideo.insert(id).second) << "listed twice: " << l.videoTexts[i];
        }
        std::set<uint32_t> gotAudio;
        for (size_t i = 0; i < l.audioIds.size(); ++i) {
            EXPECT_EQ(avcodec_get_type(static_cast<AVCodecID>(l.audioIds[i])), AVMEDIA_TYPE_AUDIO);
            EXPECT_EQ(l.audioTexts[i], TextOf(avcodec_find_encoder(static_cast<AVCodecID>(l.audioIds[i]))));
            EXPECT_TRUE(gotAudio.insert(l.audioIds[i]).second) << "listed twice: " << l.audioTexts[i];
        }
        // Everything listed is storable; what the tag tables store but the
        // lists leave out is what the command line cannot write correctly
        // either, or what nothing could feed.
        std::string leftOut;
        using IdSet = std::set<uint32_t>;
        const std::pair<const IdSet*, const IdSet*> kinds[] = {{&gotVideo, &wantVideo}, {&gotAudio, &wantAudio}};
        for (const auto& [got, want] : kinds) {
            for (uint32_t id : *got)
                EXPECT_TRUE(want->count(id)) << "not storable: " << avcodec_get_name(static_cast<AVCodecID>(id));
            for (uint32_t id : *want) {
                if (got->count(id))
                    continue;
                const AVCodec* c = avcodec_find_encoder(static_cast<AVCodecID>(id));
                leftOut += std::string(" ") + c->name;
                // FLAC in AVI: the command line writes it, but our
                // conversion's last FLAC packet is refused by the AVI muxer
                // (an open fault of the conversion loop), so it is left out
                // until that is mended.
                const bool openFault = std::string(fmt->name) == "avi" && c->id == AV_CODEC_ID_FLAC;
                if (!OnlyUnwritableFormats(c) && !openFault) {
                    EXPECT_FALSE(CommandLineWrites(fmt, c)) << "left out, yet ffmpeg writes it: " << c->name;
                }
            }
        }
        std::printf("%-9s left out:%s\n", muxer.c_str(), leftOut.c_str());

        const long xvidEntries =
            xvid ? std::count(l.videoTexts.begin(), l.videoTexts.end(), TextOf(xvid)) : 0;
        EXPECT_EQ(xvidEntries, xvid && gotVideo.count(AV_CODEC_ID_MPEG4) ? 1 : 0);
        if (!fmt->codec_tag) {
            EXPECT_EQ(gotVideo, wantVideo);
            EXPECT_EQ(gotAudio, wantAudio);
            EXPECT_LE(gotVideo.size(), 1u);
            EXPECT_LE(gotAudio.size(), 1u);
        }
    }
}

TEST_F(ConvertLists, XvidFollowsTheDefaultMpeg4Once)
{
    const AVCodec* xvid = avcodec_find_encoder_by_name("libxvid");
    if (!xvid)
        GTEST_SKIP() << "this FFmpeg build has no libxvid";
    const Lists l = ListFor("avi"); // default MPEG-4, and its tag table lists MPEG-4 again
    ASSERT_GE(l.videoTexts.size(), 2u);
    EXPECT_EQ(l.videoTexts[0], TextOf(avcodec_find_encoder(AV_CODEC_ID_MPEG4)));
    EXPECT_EQ(l.videoTexts[1], TextOf(xvid));
    EXPECT_EQ(l.videoIds[1], static_cast<uint32_t>(AV_CODEC_ID_MPEG4));
    EXPECT_EQ(std::count(l.videoIds.begin(), l.videoIds.end(), static_cast<uint32_t>(AV_CODEC_ID_MPEG4)), 2);
}

TEST_F(ConvertLists, ACodecUnderSeveralTagsIsListedOnce)
{
    // The avi tables store MPEG-4 under many fourccs (FMP4, DIVX, XVID, ...)
    // and PCM under several tags.
    ASSERT_EQ(m_engine.FindOutputFormat("avi"), 1);
    const AVCodecTag* const* tags = m_engine.OutputFormat()->codec_tag;
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(av_codec_get_id(tags, MKTAG('D', 'I', 'V', 'X')), AV_CODEC_ID_MPEG4);
    EXPECT_EQ(av_codec_get_id(tags, MKTAG('F', 'M', 'P', '4')), AV_CODEC_ID_MPEG4);
    const Lists l = ListFor("avi");
    const AVCodec* mpeg4 = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    EXPECT_EQ(std::count(l.videoTexts.begin(), l.videoTexts.end(), TextOf(mpeg4)), 1);
}

TEST_F(ConvertLists, SameContainerAgainGivesIdenticalLists)
{
    const Lists a = ListFor("matroska");
    ListFor("swf");
    const Lists b = ListFor("matroska");
    EXPECT_EQ(a.videoTexts, b.videoTexts);
    EXPECT_EQ(a.audioTexts, b.audioTexts);
    EXPECT_EQ(a.videoIds, b.videoIds);
    EXPECT_EQ(a.audioIds, b.audioIds);
    EXPECT_GT(a.videoTexts.size(), 5u);
    EXPECT_GT(a.audioTexts.size(), 5u);
}

