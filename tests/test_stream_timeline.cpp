// A stream's timeline through timestamps that lie: jumps beyond the bound
// (or past the known end) are discontinuities the stream goes on from;
// everything a stream really does (late starts, holes, steady pictures)
// keeps its times.
#include "engine/stream_timeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
constexpr int64_t kMs = 1000;
constexpr int64_t kS = 1000 * kMs;
constexpr int64_t kFrame = 40 * kMs;

struct Step {
    int64_t ptsUs;
    int64_t placedUs; // where the frame must go
};

struct TimelineCase {
    const char* name;
    int64_t startUs;
    int64_t endUs;
    std::vector<Step> steps; // frames of kFrame each, in order
    bool spliceable = false; // a clock that may start again (transport streams)
};

const TimelineCase kCases[] = {
    {"SteadyPicturesKeepTheirTimes", 1400 * kMs, AV_NOPTS_VALUE,
     {{1400 * kMs, 1400 * kMs}, {1440 * kMs, 1440 * kMs}, {1480 * kMs, 1480 * kMs}}},
    {"LateStartAndAHoleAreTheStreamsOwn", 0, 6 * kS,
     {{3 * kS, 3 * kS}, {3 * kS + kFrame, 3 * kS + kFrame}, {5 * kS, 5 * kS}, {5 * kS + kFrame, 5 * kS + kFrame}}},
    {"OnePictureTenHoursAheadTakesItsPlace", 0, AV_NOPTS_VALUE,
     {{920 * kMs, 920 * kMs},
      {960 * kMs, 960 * kMs},
      {36000 * kS, 1000 * kMs},
      {1000 * kMs, 1040 * kMs},
      {1040 * kMs, 1080 * kMs}}},
    {"AJumpBackGoesOnFromWhereTheStreamWas", 0, AV_NOPTS_VALUE,
     {{3600 * kS, 0}, {3600 * kS + kFrame, kFrame}, {2 * kS, 2 * kFrame}, {2 * kS + kFrame, 3 * kFrame}}},
    {"AJumpWithinTheBoundIsKept", 0, 60 * kS, {{1 * kS, 1 * kS}, {9 * kS, 9 * kS}, {9 * kS + kFrame, 9 * kS + kFrame}}},
    {"AJumpPastTheKnownEndIsNot", 0, 2 * kS,
     {{1 * kS, 1 * kS}, {6 * kS, 1 * kS + kFrame}, {6 * kS + kFrame, 1 * kS + 2 * kFrame}}},
    {"NoTimestampStaysNone", 0, AV_NOPTS_VALUE, {{AV_NOPTS_VALUE, AV_NOPTS_VALUE}, {0, 0}}},
    // A second clip joined on restarts the clock: it follows the first.
    {"ASpliceGoesOnFromWhereTheStreamWas", 1400 * kMs, AV_NOPTS_VALUE,
     {{1400 * kMs, 1400 * kMs}, {3360 * kMs, 3360 * kMs}, {1400 * kMs, 3400 * kMs}, {1440 * kMs, 3440 * kMs}},
     true},
    {"ASmallStepBackInASpliceableStreamIsKept", 0, AV_NOPTS_VALUE,
     {{1 * kS, 1 * kS}, {1 * kS - 80 * kMs, 1 * kS - 80 * kMs}, {1 * kS + kFrame, 1 * kS + kFrame}}, true},
    {"AStepBackElsewhereIsKept", 1400 * kMs, AV_NOPTS_VALUE,
     {{3360 * kMs, 3360 * kMs}, {1400 * kMs, 1400 * kMs}, {1440 * kMs, 1440 * kMs}}},
};

class StreamTimeline : public ::testing::TestWithParam<TimelineCase> {};
} // namespace

TEST_P(StreamTimeline, PlacesEveryFrame)
{
    const TimelineCase& c = GetParam();
    CStreamTimeline timeline;
    timeline.SetSpliceable(c.spliceable);
    // A second run on the same timeline starts afresh.
    for (int run = 0; run < 2; ++run) {
        timeline.Reset(c.startUs, c.endUs);
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(timeline.Place(c.steps[i].ptsUs, kFrame), c.steps[i].placedUs) << "frame " << i << ", run " << run;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamTimeline, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TimelineCase>& info) { return info.param.name; });

// Frames without a timestamp (raw streams, or a muxer that leaves some out)
// follow on from the frame before: the first at the start, the next one a
// frame after wherever the last went, also after a discontinuity.
TEST(StreamTimelineStamp, AFrameWithoutATimestampFollowsTheOneBefore)
{
    const int64_t none = AV_NOPTS_VALUE;
    const struct {
        const char* name;
        int64_t startUs;
        std::vector<Step> steps;
    } cases[] = {
        {"RawStreamFromTheStart", 500 * kMs, {{none, 500 * kMs}, {none, 540 * kMs}, {none, 580 * kMs}}},
        {"GapsInAStampedStream", 0, {{2 * kS, 2 * kS}, {none, 2 * kS + kFrame}, {2 * kS + 2 * kFrame, 2 * kS + 2 * kFrame}}},
        {"AfterADiscontinuity", 0, {{kFrame, kFrame}, {3600 * kS, 2 * kFrame}, {none, 3 * kFrame}}},
    };
    for (const auto& c : cases) {
        CStreamTimeline timeline;
        timeline.Reset(c.startUs, AV_NOPTS_VALUE);
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(timeline.Stamp(c.steps[i].ptsUs, AV_TIME_BASE_Q, kFrame), c.steps[i].placedUs)
                << c.name << ", frame " << i;
    }
    // Stamps in the stream's own time base are placed in microseconds.
    CStreamTimeline timeline;
    timeline.Reset(0, AV_NOPTS_VALUE);
    EXPECT_EQ(timeline.Stamp(90000, AVRational{1, 90000}, kFrame), 1 * kS);
}
