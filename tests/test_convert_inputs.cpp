// Inputs as real files come: MPEG-4 at 50 fps with MP3 in AVI, a transport
// stream whose picture size changes half-way, a raw H.264 elementary stream
// without timestamps, and a conversion stopped before its first packet.
// Expected durations and counts come from how the inputs were generated.
#include "tests/support/convert_fixture.h"
#include "tests/support/display_main.h"
#include "tests/support/media.h"
#include "tests/support/sync_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string First(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

double Rate(const std::string& text)
{
    const size_t slash = text.find('/');
    const double den = slash == std::string::npos ? 1.0 : std::atof(text.c_str() + slash + 1);
    return den > 0 ? std::atof(text.c_str()) / den : 0.0;
}

int Frames(const std::string& path)
{
    return std::atoi(First(Probe(path, "stream=nb_read_frames -count_frames", "v:0")).c_str());
}

// 2 s of MPEG-4 at 50 fps with MP3 (1152-sample frames) in AVI.
std::string Avi50()
{
    return MakeMedia("mpeg4_50_mp3.avi", "-f lavfi -i testsrc=s=160x120:r=50:d=2 -f lavfi -i sine=d=2:r=44100 "
                                         "-c:v mpeg4 -q:v 5 -c:a libmp3lame");
}

// 2 s at 160x120 then 2 s at 176x144 in one transport stream (transport
// streams join by concatenation).
std::string SizeChangeTs()
{
    const std::string a = MakeMedia("size_a.ts", "-f lavfi -i testsrc=s=160x120:r=25:d=2 -c:v mpeg2video");
    const std::string b = MakeMedia("size_b.ts", "-f lavfi -i testsrc=s=176x144:r=25:d=2 -c:v mpeg2video "
                                                 "-output_ts_offset 2");
    if (a.empty() || b.empty())
        return {};
    const std::string joined = TestDir() + "/size_change.ts";
    if (RunCommand("cat " + ShellQuote(a) + " " + ShellQuote(b) + " > " + ShellQuote(joined)) != 0)
        return {};
    return joined;
}

class ConvertInputs : public ConvertFixture {};
} // namespace

TEST_F(ConvertInputs, Mpeg4At50fpsWithMp3InAviIntoMp4AndMovWithDefaultEncoders)
{
    // The input ends where its longer stream ends: 2 s of pictures, and
    // MP3 audio that decodes to a little more (the encoder's delay, which
    // AVI keeps), as the ffmpeg command line decodes it.
    const int channels = std::atoi(Probe(Avi50(), "stream=channels", "a:0").c_str());
    ASSERT_GT(channels, 0);
    const double audioSeconds = static_cast<double>(ReferenceBytes(Avi50(), "s16le")) / (2.0 * channels * 44100);
    const double kSeconds = std::max(2.0, audioSeconds);
    for (const char* muxer : {"mp4", "mov"}) {
        SCOPED_TRACE(muxer);
        Open(Avi50(), muxer);
        std::string video, audio;
        DefaultEncoders(video, audio);
        ASSERT_FALSE(audio.empty());
        const std::string out = NewPath(std::string("from_avi50.") + muxer);
        ASSERT_EQ(Start(video.c_str(), audio.c_str(), out), 1);
        ASSERT_EQ(Finish(), CRunStatus::Done);
        const double rate = Rate(Probe(out, "stream=avg_frame_rate", "v:0"));
        ASSERT_GT(rate, 0.0);
        EXPECT_NEAR(Frames(out), kSeconds * rate, 1.0);
        EXPECT_NEAR(StreamSpan(out, "v:0"), kSeconds, 1.0 / rate + 1e-3);
        // Audio frames are stamped in samples: no two packets share a time.
        EXPECT_NEAR(StreamSpan(out, "a:0"), kSeconds, 1.0 / rate + LongestPacket(out, "a:0") + 1e-3);
        EXPECT_TRUE(DecodesCleanly(out));
    }
}

TEST_F(ConvertInputs, PictureSizeChangeHalfWayKeepsConverting)
{
    Open(SizeChangeTs(), "matroska");
    const std::string out = NewPath("size_change.mkv");
    ASSERT_EQ(Start("mpeg4", nullptr, out), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    // 4 s at 25 fps, every picture at the size fixed at the start.
    EXPECT_NEAR(Frames(out), 100, 1);
    EXPECT_NEAR(StreamSpan(out, "v:0"), 4.0, 0.05);
    EXPECT_EQ(Probe(out, "stream=width", "v:0"), "160");
    EXPECT_EQ(Probe(out, "stream=height", "v:0"), "120");
}

TEST_F(ConvertInputs, RawH264StreamIntoEveryCommonContainer)
{
    const SyncClip& clip = MakeSyncClip(SyncVariant::RawStream);
    struct Target {
        const char* muxer;
        const char* ext;
    };
    for (const Target t : {Target{"matroska", "mkv"}, Target{"flv", "flv"}, Target{"mpeg", "mpg"},
                           Target{"mpegts", "ts"}, Target{"mp4", "mp4"}, Target{"mov", "mov"}}) {
        SCOPED_TRACE(t.muxer);
        Open(clip.path, t.muxer);
        std::string video, audio;
        std::vector<std::string> vTexts, aTexts;
        std::vector<uint32_t> vIds, aIds;
        ASSERT_EQ(m_engine->ListEncoders(vTexts, vIds, aTexts, aIds), 1);
        ASSERT_FALSE(vTexts.empty());
        video = vTexts[0].substr(0, vTexts[0].find('('));
        const std::string out = NewPath(std::string("from_raw.") + t.ext);
        const int started = Start(video.c_str(), nullptr, out);
        EXPECT_EQ(started, 1) << "refused";
        if (started != 1)
            continue;
        ASSERT_EQ(Finish(), CRunStatus::Done);
        const double rate = Rate(Probe(out, "stream=avg_frame_rate", "v:0"));
        ASSERT_GT(rate, 0.0);
        EXPECT_NEAR(Frames(out), clip.videoEnd * rate, 1.0);
        const auto flashes = FlashTimes(out);
        ASSERT_EQ(flashes.size(), clip.marks.size());
        for (size_t i = 0; i < flashes.size(); ++i)
            EXPECT_NEAR(flashes[i] - flashes[0], clip.marks[i] - clip.marks[0], 1.0 / rate + 1e-3);
    }
}

TEST_F(ConvertInputs, StopBeforeTheFirstPacketLeavesNoFile)
{
    const SyncClip& clip = MakeSyncClip(SyncVariant::Constant);
    int nothingWritten = 0;
    for (int trial = 0; trial < 5; ++trial) {
        Open(clip.path, "matroska");
        const std::string out = NewPath("stopped_at_once_" + std::to_string(trial) + ".mkv");
        ASSERT_EQ(Start("mpeg4", "libvorbis", out), 1);
        m_engine->StopConversion();
        ASSERT_TRUE(m_notify.WaitFor(WM_CONVERT_FINISHED, m_finishedBefore + 1, 10000));
        const CRunStatus status = m_engine->ConversionStatus();
        if (status == CRunStatus::NothingWritten) {
            ++nothingWritten;
            EXPECT_FALSE(FileExists(out)) << "a file without packets was left behind";
        } else {
            // The thread was quicker than the stop: what it wrote is valid.
            EXPECT_EQ(status, CRunStatus::Done);
            EXPECT_TRUE(DecodesCleanly(out));
        }
    }
    // The stop comes right after the start; the thread rarely gets a packet
    // written before it.
    EXPECT_GT(nothingWritten, 0);
}

LUMATRANS_DISPLAY_TEST_MAIN()
