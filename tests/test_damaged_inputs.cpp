// Damaged inputs, made at test time, through open, play and conversion:
// each opens, shows and converts every picture the ffmpeg command line
// decodes from it, and converts into a file ffprobe reads. The wall time of
// each play and conversion is printed against the input's length; only a
// hang fails the bound.
#include "engine/media_engine.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/damaged_media.h"
#include "tests/support/display_main.h"
#include "tests/support/media.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>

namespace {
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The engine's report, for a failure message.
std::string Why(const CMediaEngine& e)
{
    const CEngineReport r = e.Report().Get();
    return "reason " + std::to_string(static_cast<int>(r.reason)) + " " + r.subject + ": " + r.ffmpegText;
}

// H.264 with B-pictures on frame threads, and sound: what a download cut
// short looks like. The cut ends inside a packet.
std::string Whole(const std::string& name, const std::string& seconds)
{
    return MakeMedia(name, "-f lavfi -i testsrc=s=160x120:r=25:d=" + seconds + " -f lavfi -i sine=d=" + seconds +
                               " -c:v libx264 -bf 2 -c:a mp2");
}

struct DamagedCase {
    const char* name;
    std::function<std::string()> make;
    double lengthS; // the length the input was made with
};

const DamagedCase kDamagedCases[] = {
    {"TruncatedTs", [] { return CutShort(Whole("whole.ts", "6"), "cut.ts", 0.77); }, 6.0 * 0.77},
    {"TruncatedMkv", [] { return CutShort(Whole("whole.mkv", "6"), "cut.mkv", 0.77); }, 6.0 * 0.77},
    {"TruncatedMp4IndexFirst",
     [] {
         return CutShort(MakeMedia("whole_fast.mp4", "-f lavfi -i testsrc=s=160x120:r=25:d=6 -f lavfi -i sine=d=6 "
                                                     "-c:v libx264 -bf 2 -c:a aac -movflags +faststart"),
                         "cut_fast.mp4", 0.77);
     },
     6.0 * 0.77},
    // Times that jump: one picture far ahead, then back; pieces of a
    // transport stream an hour apart, back and forth.
    {"PictureTwentySecondsAhead",
     [] { return JumpingTs("ahead20.ts", {{0, 1, true}, {20, 0.04, false}, {1.04, 1, true}}); }, 2.04},
    {"PictureTenHoursAhead",
     [] { return JumpingTs("ahead10h.ts", {{0, 1, true}, {36000, 0.04, false}, {1.04, 1, true}}); }, 2.04},
    {"TimesJumpBackAndForth",
     [] {
         return JumpingTs("back_and_forth.ts",
                          {{0, 1, true}, {3600, 1, true}, {2, 1, true}, {7200, 1, true}, {4, 1, true}});
     },
     5.0},
    // The sound's header says 0 Hz: the pictures play and convert alone.
    {"AudioOfZeroHz", [] { return LyingAudioHeader("zero_hz.mkv", CAudioHeaderLie::ZeroHz, true); }, 1.0},
    // A few pictures, the last one cut: the decoder holds the others back
    // for reordering until the end, so the open finds its first picture
    // only while draining.
    {"FourPicturesCutInTheLastMkv",
     [] {
         return CutShort(MakeMedia("four.mkv", "-f lavfi -i testsrc=s=160x120:r=25 -frames:v 4 -c:v libx264 -bf 2"),
                         "four_cut.mkv", 0.95);
     },
     0.16},
};

// Longest wait for a run's end: far beyond any input here; only a hang
// reaches it.
constexpr int kRunBoundMs = 120000;

class DamagedInputs : public ConvertFixture, public ::testing::WithParamInterface<DamagedCase> {
protected:
    void SetUp() override
    {
        ConvertFixture::SetUp();
        m_input = GetParam().make();
        ASSERT_FALSE(m_input.empty()) << "the input could not be made";
        m_cliPictures = CliDecodedPictures(m_input);
        ASSERT_GT(m_cliPictures, 0) << "the ffmpeg command line decodes no picture";
    }
    std::string m_input;
    int m_cliPictures = 0;
};
} // namespace

TEST_P(DamagedInputs, OpenShowsAPictureAndPlayShowsEveryOne)
{
    ASSERT_TRUE(m_engine->OpenInput(m_input)) << Why(*m_engine);
    EXPECT_NE(m_engine->PicturePts(), AV_NOPTS_VALUE) << "the open showed no picture";
    m_engine->PresentationLog().Enable();
    const auto start = Clock::now();
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    ASSERT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 1, kRunBoundMs));
    const double took = SecondsSince(start);
    m_engine->StopPlayback();
    std::printf("[ figure ] %s: play took %.2f s for an input of %.2f s; %d of %d pictures shown\n",
                GetParam().name, took, GetParam().lengthS, m_engine->PresentedPictures(), m_cliPictures);
    EXPECT_EQ(m_engine->PresentedPictures(), m_cliPictures);
    // The pictures were shown on a timeline as long as the input, without
    // a wait between two of them.
    const auto shown = m_engine->PresentationLog().Entries();
    ASSERT_FALSE(shown.empty());
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_LT(std::abs(shown[i].ptsUs - shown[i - 1].ptsUs), AV_TIME_BASE / 2) << "picture " << i;
    EXPECT_NEAR(static_cast<double>(shown.back().ptsUs - shown.front().ptsUs) / AV_TIME_BASE, GetParam().lengthS,
                0.25);
}

TEST_P(DamagedInputs, ConversionHasEveryPicture)
{
    Open(m_input, "matroska");
    const std::string out = NewPath(std::string(GetParam().name) + "_out.mkv");
    const auto start = Clock::now();
    // Pictures only: at 25 fps in and out, one output frame a decoded picture.
    ASSERT_EQ(Start("mpeg4", nullptr, out), 1) << Why(*m_engine);
    EXPECT_EQ(Finish(kRunBoundMs), CRunStatus::Done);
    const double took = SecondsSince(start);
    const double span = StreamSpan(out, "v:0");
    std::printf("[ figure ] %s: conversion took %.2f s for an input of %.2f s; output %.2f s, %d of %d pictures\n",
                GetParam().name, took, GetParam().lengthS, span, CountVideoFrames(out), m_cliPictures);
    EXPECT_EQ(m_engine->Report().Get().reason, CReason::ConvertFinished);
    EXPECT_TRUE(DecodesCleanly(out));
    EXPECT_EQ(CliDecodedPictures(out), m_cliPictures);
    EXPECT_NEAR(span, GetParam().lengthS, 0.25);
}

TEST_P(DamagedInputs, ConversionWithSoundHasTheInputsLength)
{
    Open(m_input, "matroska");
    const bool sound = m_engine->AudioStreamIndex() >= 0;
    const std::string out = NewPath(std::string(GetParam().name) + "_sound.mkv");
    const auto start = Clock::now();
    ASSERT_EQ(Start("mpeg4", sound ? "mp2" : nullptr, out), 1) << Why(*m_engine);
    EXPECT_EQ(Finish(kRunBoundMs), CRunStatus::Done);
    const double took = SecondsSince(start);
    const double length = std::atof(Probe(out, "format=duration").c_str());
    std::printf("[ figure ] %s: conversion with sound took %.2f s for an input of %.2f s; output %.2f s\n",
                GetParam().name, took, GetParam().lengthS, length);
    EXPECT_TRUE(DecodesCleanly(out));
    EXPECT_NEAR(length, GetParam().lengthS, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedInputs, ::testing::ValuesIn(kDamagedCases),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

LUMATRANS_DISPLAY_TEST_MAIN()
