// The pacing rule and the audio format table, as pure functions.
#include "engine/clocks.h"
#include "engine/media_engine.h"
#include "playback/audio_format_table.h"
#include "playback/pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
struct PacingCase {
    const char* name;
    PacingState state;
    int64_t wait;
};

const PacingCase kPacingCases[] = {
    // Neither flag: distance from the picture before, minus time spent.
    {"NextPictureAt25Fps", {1010, 1000, 400.0, 440.0, 0.0, false, false, true}, 30},
    {"NoTimeSpent", {1000, 1000, 400.0, 440.0, 0.0, false, false, false}, 40},
    {"LateShowsAtOnce", {1050, 1000, 400.0, 440.0, 0.0, false, false, true}, -10},
    {"BehindTheReferenceShowsAtOnce", {1000, 1000, 400.0, 360.0, 0.0, false, false, true}, -40},
    {"DistanceTruncatedTowardZero", {1000, 1000, 0.0, 40.9, 0.0, false, false, false}, 40},
    {"NegativeDistanceTruncatedTowardZero", {1000, 1000, 0.0, -40.9, 0.0, false, false, false}, -40},
    {"TickCounterWraps", {5, 0xFFFFFFFBu, 0.0, 40.0, 0.0, false, false, false}, 30},
    // A flag and audio: the picture is timed against the decoded audio.
    {"VideoAheadOfAudio", {1010, 1000, 0.0, 1000.0, 900.0, true, false, true}, 90},
    {"AudioFlagFollowsAudioToo", {1000, 1000, 0.0, 1000.0, 950.0, false, true, true}, 50},
    {"VideoBehindAudio", {1000, 1000, 990.0, 1000.0, 1200.0, true, false, true}, -200},
    // A flag without audio: no audio clock moves, so picture to picture.
    {"FlagWithoutAudioUsesPictureDistance", {1010, 1000, 400.0, 440.0, 0.0, true, false, false}, 30},
    // Wild timestamps are clamped, never overflow.
    {"HugeDistanceClamped", {1000, 1000, 0.0, 1e300, 0.0, false, false, false}, INT32_MAX},
    {"HugeNegativeDistanceClamped", {1000, 1000, 0.0, -1e300, 0.0, false, false, false}, INT32_MIN},
};

class PacingTest : public ::testing::TestWithParam<PacingCase> {};
} // namespace

TEST_P(PacingTest, WaitFollowsTheRule)
{
    EXPECT_EQ(PacingWaitMs(GetParam().state), GetParam().wait);
}

INSTANTIATE_TEST_SUITE_P(Rule, PacingTest, ::testing::ValuesIn(kPacingCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {
// The reference as the video thread keeps it: events at given ticks, then
// the wait for the next picture.
struct ReferenceStep {
    uint32_t tick;
    double videoClockMs; // g_videoClockMs at that moment
};

struct ReferenceCase {
    const char* name;
    std::vector<ReferenceStep> references; // picture shown, or packet without picture
    uint32_t nowTick;
    double nextClockMs;
    int64_t wait;
};

const ReferenceCase kReferenceCases[] = {
    // Shown at 1000 (clock 400); the next picture (440) is due at 1040.
    {"AfterAPicture", {{1000, 400.0}}, 1010, 440.0, 30},
    // A packet without a picture at 1030 moves the reference there: the
    // time up to it no longer counts against the wait.
    {"NoPictureResetsTheReference", {{1000, 400.0}, {1030, 400.0}}, 1035, 440.0, 35},
    {"SeveralPacketsWithoutPicture", {{1000, 400.0}, {1020, 400.0}, {1060, 400.0}}, 1060, 440.0, 40},
    // A picture whose clock went backwards shows at once.
    {"BackwardsStepShowsAtOnce", {{1000, 400.0}}, 1001, 120.0, -281},
};

class PacerTest : public ::testing::TestWithParam<ReferenceCase> {};
} // namespace

TEST_P(PacerTest, WaitCountsFromTheLatestReference)
{
    const ReferenceCase& c = GetParam();
    CPacer pacer;
    for (const ReferenceStep& step : c.references)
        pacer.TakeReference(step.tick, step.videoClockMs);
    EXPECT_EQ(pacer.WaitMs(c.nowTick, c.nextClockMs, 0.0, false, false, true), c.wait);
    // The audio-sync branch ignores the reference's clock.
    EXPECT_EQ(pacer.WaitMs(c.nowTick, c.nextClockMs, c.nextClockMs - 25.0, true, false, true),
              25 - static_cast<int64_t>(c.nowTick - c.references.back().tick));
}

INSTANTIATE_TEST_SUITE_P(Reference, PacerTest, ::testing::ValuesIn(kReferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioFormatTable, LooksUpPackedFormatsOnly)
{
    const std::pair<AVSampleFormat, SDL_AudioFormat> cases[] = {
        {AV_SAMPLE_FMT_U8, AUDIO_U8},   {AV_SAMPLE_FMT_S16, AUDIO_S16LSB}, {AV_SAMPLE_FMT_S32, AUDIO_S32LSB},
        {AV_SAMPLE_FMT_FLT, AUDIO_F32LSB}, {AV_SAMPLE_FMT_DBL, 0x8140},   {AV_SAMPLE_FMT_FLTP, 0},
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
