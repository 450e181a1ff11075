// The play-mode master clock and the audio format table, as pure code.
#include "engine/clocks.h"
#include "engine/media_engine.h"
#include "playback/audio_format_table.h"
#include "playback/master_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using Clock = CMasterClock::Clock;
using std::chrono::milliseconds;

// One step of a clock's life: at atMs after the start, either an event
// (audio handed up to endUs with bufferedUs in SDL's buffer, or the audio's
// end) or a reading that must give expectUs.
struct ClockStep {
    enum Kind { Handed, Ended, Read } kind;
    int atMs;
    int64_t a; // Handed: end of the samples handed; Read: expected reading
    int64_t bufferedUs;
};

struct ClockCase {
    const char* name;
    int64_t startUs;
    std::vector<ClockStep> steps;
};

const ClockCase kClockCases[] = {
    // Without audio the clock runs on real time from the input's start
    // time: a transport stream starting at 1.4 s shows its first picture at
    // once, not 1.4 s late.
    {"NoAudioRunsFromTheStartTime",
     1400000,
     {{ClockStep::Read, 0, 1400000, 0}, {ClockStep::Read, 40, 1440000, 0}, {ClockStep::Read, 1000, 2400000, 0}}},
    // With audio: what was handed minus what SDL still buffers, then real
    // time on from there.
    {"AudioAnchorsTheClock",
     0,
     {{ClockStep::Handed, 10, 46000, 23000},
      {ClockStep::Read, 10, 23000, 0},
      {ClockStep::Read, 20, 33000, 0},
      {ClockStep::Handed, 33, 69000, 23000},
      {ClockStep::Read, 33, 46000, 0}}},
    // A device that stalls: the clock never runs past the samples handed.
    {"NeverPastTheSamplesHanded",
     0,
     {{ClockStep::Handed, 0, 46000, 23000}, {ClockStep::Read, 500, 46000, 0}}},
    // After the audio's end the clock goes on in real time from where it was.
    {"RealTimeAfterTheAudioEnds",
     0,
     {{ClockStep::Handed, 0, 46000, 23000},
      {ClockStep::Ended, 10, 0, 0},
      {ClockStep::Read, 10, 33000, 0},
      {ClockStep::Read, 110, 133000, 0}}},
    // Audio that starts 3 s late: the callback hands silence first, so the
    // clock still counts from the start.
    {"SilenceBeforeLateAudioCounts",
     0,
     {{ClockStep::Handed, 0, 23000, 23000}, {ClockStep::Handed, 23, 46000, 23000}, {ClockStep::Read, 23, 23000, 0}}},
};

class MasterClockTest : public ::testing::TestWithParam<ClockCase> {};
} // namespace

TEST_P(MasterClockTest, FollowsTheAudioOrTheMonotonicClock)
{
    const ClockCase& c = GetParam();
    const Clock::time_point t0 = Clock::now();
    CMasterClock clock;
    clock.Start(c.startUs, t0);
    for (const ClockStep& step : c.steps) {
        const Clock::time_point at = t0 + milliseconds(step.atMs);
        if (step.kind == ClockStep::Handed)
            clock.AudioHanded(step.a, step.bufferedUs, at);
        else if (step.kind == ClockStep::Ended)
            clock.AudioEnded(at);
        else
            EXPECT_EQ(clock.NowUs(at), step.a) << "at " << step.atMs << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, MasterClockTest, ::testing::ValuesIn(kClockCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureWait, WaitsOnlyForPicturesAhead)
{
    EXPECT_EQ(PictureWaitUs(1040000, 1000000), 40000);
    EXPECT_EQ(PictureWaitUs(1000000, 1000000), 0);
    EXPECT_EQ(PictureWaitUs(900000, 1000000), 0) << "a late picture is shown at once";
}

TEST(AudioFormatTable, LooksUpPackedFormatsOnly)
{
    const std::pair<AVSampleFormat, SDL_AudioFormat> cases[] = {
        {AV_SAMPLE_FMT_U8, AUDIO_U8},   {AV_SAMPLE_FMT_S16, AUDIO_S16LSB}, {AV_SAMPLE_FMT_S32, AUDIO_S32LSB},
        {AV_SAMPLE_FMT_FLT, AUDIO_F32LSB}, {AV_SAMPLE_FMT_DBL, 0},        {AV_SAMPLE_FMT_FLTP, 0},
        {AV_SAMPLE_FMT_S16P, 0},        {AV_SAMPLE_FMT_S64, 0},            {AV_SAMPLE_FMT_NONE, 0},
    };
    for (const auto& [format, sdl] : cases)
        EXPECT_EQ(LookupAudioFormat(format), sdl) << av_get_sample_fmt_name(format);
}

TEST(AudioCallbackWithoutEngine, FillsSilence)
{
    ASSERT_EQ(g_pEngine, nullptr);
    Uint8 buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), Uint8{0x55});
    CMediaEngine::AudioCallback(nullptr, buffer, sizeof buffer);
    for (Uint8 b : buffer)
        EXPECT_EQ(b, 0);
    std::fill(std::begin(buffer), std::end(buffer), Uint8{0x55});
    CMediaEngine::AudioCallback(nullptr, buffer, 0);
    EXPECT_EQ(buffer[0], 0x55);
}
