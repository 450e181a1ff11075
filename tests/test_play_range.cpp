// Play mode with the In and Out marks, and the picture steps while paused,
// on a clip whose pictures last 1/25 s, then 1/50 s (H.264 with B pictures,
// so that a seek's keyframe and the picture order are not trivial). A part
// begins with the picture shown at In, ends by itself after the last
// picture before Out, and its sound (written by the disk audio driver at its
// real pace) lasts Out - In; seeks stay within the part. Steps, pressed in
// quick succession, land on one picture each. The pictures expected are
// found in ffprobe's picture times of the clip.
#include "engine/media_engine.h"
#include "tests/support/device_sound.h"
#include "tests/support/display_main.h"
#include "tests/support/engine_area.h"
#include "tests/support/media.h"
#include "tests/support/pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {
constexpr int kAreaW = 160;
constexpr int kAreaH = 120;
constexpr int64_t kSecond = 1000000;
// Only a run that hangs breaks these.
constexpr int kHangMs = 30000;
using Clock = std::chrono::steady_clock;
using Entries = std::vector<CPresentationLog::Entry>;

constexpr double kClipSeconds = 8.0;
// 8 s; pictures of 1/25 s up to 4 s, of 1/50 s from there; a tone that
// never rests at zero, as PCM so that the device gets it sample for sample.
std::string VariableRateClip()
{
    return MakeMedia("range_vfr.mkv",
                     "-f lavfi -i testsrc=size=160x120:rate=50:duration=8 "
                     "-f lavfi -i \"aevalsrc=0.4+0.2*sin(2*PI*440*t):s=44100:d=8\" "
                     "-vf \"select='lt(t\\,4)*not(mod(n\\,2))+gte(t\\,4)'\" -fps_mode vfr "
                     "-c:v libx264 -g 50 -bf 2 -c:a pcm_s16le");
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs = kHangMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Index (in time order) of the picture shown at t: the latest at or before
// it; -1 before the first.
long ShownAt(const std::vector<int64_t>& sorted, int64_t t)
{
    const auto it = std::upper_bound(sorted.begin(), sorted.end(), t);
    return static_cast<long>(it - sorted.begin()) - 1;
}

// Index of the picture at pts; -1 when the clip has none there.
long IndexOf(const std::vector<int64_t>& sorted, int64_t pts)
{
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), pts);
    return it != sorted.end() && *it == pts ? static_cast<long>(it - sorted.begin()) : -1;
}

class PlayRange : public EngineWithArea<::testing::Test, kAreaW, kAreaH> {
protected:
    void SetUp() override
    {
        EngineWithArea::SetUp();
        m_path = VariableRateClip();
        ASSERT_FALSE(m_path.empty());
        m_times = ProbePictureTimesUs(m_path);
        std::sort(m_times.begin(), m_times.end());
        // 100 pictures of 1/25 s, 200 of 1/50 s.
        ASSERT_EQ(m_times.size(), 300u);
        ASSERT_TRUE(m_engine->OpenInput(m_path));
        m_start = m_engine->InputStartUs();
    }
    std::string UseAudioFile(const std::string& name)
    {
        const std::string path = TestDir() + "/" + name;
        std::remove(path.c_str());
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY"); // the device plays at its real pace
        return path;
    }
    long LastShown()
    {
        const Entries shown = m_engine->PresentationLog().Entries();
        return shown.empty() ? -2 : IndexOf(m_times, shown.back().ptsUs);
    }
    std::vector<long> ShownSince(size_t from)
    {
        const Entries shown = m_engine->PresentationLog().Entries();
        std::vector<long> out;
        for (size_t k = from; k < shown.size(); ++k)
            out.push_back(IndexOf(m_times, shown[k].ptsUs));
        return out;
    }

    std::string m_path;
    std::vector<int64_t> m_times;
    int64_t m_start = 0;
};

struct RangeCase {
    const char* name;
    double inS; // < 0: no In
    double outS; // < 0: no Out
};

class PlayRangeCases : public PlayRange, public ::testing::WithParamInterface<RangeCase> {};

const RangeCase kRangeCases[] = {
    // In between two pictures of 1/25 s, Out between two of 1/50 s.
    {"in_and_out", 3.47, 4.61},
    {"out_only", -1, 0.95},
    // In right on a picture.
    {"in_only", 7.3, -1},
};
} // namespace

TEST_P(PlayRangeCases, ThePartPlaysFromThePictureShownAtInToTheOneBeforeOutAndEndsByItself)
{
    const RangeCase& c = GetParam();
    const int64_t inUs = c.inS >= 0 ? std::llround(c.inS * kSecond) : AV_NOPTS_VALUE;
    const int64_t outUs = c.outS >= 0 ? std::llround(c.outS * kSecond) : AV_NOPTS_VALUE;
    if (inUs != AV_NOPTS_VALUE)
        m_engine->SetInMark(inUs);
    if (outUs != AV_NOPTS_VALUE)
        m_engine->SetOutMark(outUs);
    const std::string sound = UseAudioFile(std::string("range_") + c.name + ".raw");
    m_engine->PresentationLog().Enable();
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    const SDL_AudioSpec device = m_engine->AudioDeviceSpec();
    ASSERT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 1, kHangMs)) << "the part never ended";
    ASSERT_TRUE(WaitFor([&] { return !m_engine->Playing(); }));
    m_engine->StopPlayback();
    EXPECT_EQ(m_engine->PlayStatus(), CRunStatus::Done);
    EXPECT_EQ(m_notify.Count(WM_PLAY_FINISHED), 1);

    const long first = inUs != AV_NOPTS_VALUE ? ShownAt(m_times, m_start + inUs) : 0;
    const long last =
        outUs != AV_NOPTS_VALUE ? ShownAt(m_times, m_start + outUs - 1) : static_cast<long>(m_times.size()) - 1;
    const std::vector<long> shown = ShownSince(0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), first) << "the first picture of the part";
    EXPECT_EQ(shown.back(), last) << "the last picture of the part";
    EXPECT_EQ(*std::min_element(shown.begin(), shown.end()), first);
    EXPECT_EQ(*std::max_element(shown.begin(), shown.end()), last);

    // The sound the device was handed lasts from In (the start) to Out (the
    // end); the device's file holds it among silence.
    ASSERT_EQ(device.format, AUDIO_S16LSB);
    const int frameBytes = device.channels * 2;
    const std::string written = ReadWholeFile(sound);
    long long soundFrames = 0;
    for (size_t at = 0; at + static_cast<size_t>(frameBytes) <= written.size(); at += static_cast<size_t>(frameBytes))
        for (int b = 0; b < frameBytes; ++b)
            if (static_cast<unsigned char>(written[at + static_cast<size_t>(b)]) != device.silence) {
                ++soundFrames;
                break;
            }
    const double wantS = (outUs != AV_NOPTS_VALUE ? c.outS : kClipSeconds) - std::max(c.inS, 0.0);
    const double playedS = static_cast<double>(soundFrames) / device.freq;
    std::printf("%s: pictures %ld..%ld, sound %.5f s, the part %.5f s\n", c.name, shown.front(), shown.back(), playedS,
                wantS);
    EXPECT_NEAR(playedS, wantS, 0.002);
}

INSTANTIATE_TEST_SUITE_P(Marks, PlayRangeCases, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Home and every seek to In or before it show the picture shown at In; a
// seek past Out ends the part after the last picture before it.
TEST_F(PlayRange, SeeksStayWithinThePart)
{
    const int64_t inUs = 3470000;
    const int64_t outUs = 4610000;
    m_engine->SetInMark(inUs);
    m_engine->SetOutMark(outUs);
    UseAudioFile("range_seeks.raw");
    m_engine->PresentationLog().Enable();
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    const long atIn = ShownAt(m_times, m_start + inUs);
    const long beforeOut = ShownAt(m_times, m_start + outUs - 1);
    ASSERT_TRUE(WaitFor([&] { return LastShown() >= atIn + 5; }));
    for (const int64_t target : {m_start, m_start + inUs - 2 * kSecond}) {
        const size_t before = m_engine->PresentationLog().Entries().size();
        ASSERT_TRUE(m_engine->SeekPlayback(target));
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<long> s = ShownSince(before);
            return std::find(s.begin(), s.end(), atIn) != s.end();
        })) << "no landing at In";
        const std::vector<long> s = ShownSince(before);
        EXPECT_GE(*std::min_element(s.begin(), s.end()), atIn) << "a picture before In went up";
        ASSERT_TRUE(WaitFor([&] { return LastShown() >= atIn + 5; }));
    }
    ASSERT_TRUE(m_engine->SeekPlayback(m_start + 6 * kSecond));
    ASSERT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 1, kHangMs)) << "a seek past Out did not end the part";
    const std::vector<long> all = ShownSince(0);
    EXPECT_EQ(all.back(), beforeOut);
    EXPECT_LE(*std::max_element(all.begin(), all.end()), beforeOut) << "a picture from Out on went up";
    m_engine->StopPlayback();
    EXPECT_EQ(m_engine->PlayStatus(), CRunStatus::Done);
}

// Quick "." presses across the change of rate, then quick "," presses: one
// picture each, in order; the sound stays paused. At the first picture ","
// stays, at the last "." stays. A last "." after each series shows that
// nothing else went up before it.
TEST_F(PlayRange, StepsMoveOnePictureEachOnAVariableRate)
{
    UseAudioFile("range_steps.raw");
    m_engine->PresentationLog().Enable();
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    ASSERT_TRUE(WaitFor([&] { return LastShown() >= 10; }));
    ASSERT_TRUE(m_engine->PausePlayback(true));
    // Paused, a seek lands on a picture shortly before the change of rate
    // at 4 s (picture 100).
    constexpr long kFrom = 96;
    const auto seekTo = [&](long picture) {
        const size_t mark = m_engine->PresentationLog().Entries().size();
        if (!m_engine->SeekPlayback(m_times[static_cast<size_t>(picture)]))
            return false;
        return WaitFor([&] {
            const std::vector<long> s = ShownSince(mark);
            return std::find(s.begin(), s.end(), picture) != s.end();
        });
    };
    ASSERT_TRUE(seekTo(kFrom));
    const long long bytes = m_engine->AudioBytesHanded();

    const size_t from = m_engine->PresentationLog().Entries().size();
    constexpr int kForward = 8; // across the change of rate
    constexpr int kBack = 11;
    for (int i = 0; i < kForward; ++i)
        ASSERT_TRUE(m_engine->StepPicture(true));
    for (int i = 0; i < kBack; ++i)
        ASSERT_TRUE(m_engine->StepPicture(false));
    ASSERT_TRUE(m_engine->StepPicture(true));
    std::vector<long> want;
    for (int i = 1; i <= kForward; ++i)
        want.push_back(kFrom + i);
    for (int i = 1; i <= kBack; ++i)
        want.push_back(kFrom + kForward - i);
    want.push_back(kFrom + kForward - kBack + 1);
    ASSERT_TRUE(WaitFor([&] { return ShownSince(from).size() >= want.size(); }))
        << "steps shown: " << ::testing::PrintToString(ShownSince(from));
    EXPECT_EQ(ShownSince(from), want);
    EXPECT_TRUE(WaitFor([&] { return m_engine->PlayPositionUs() == m_times[static_cast<size_t>(want.back())] - m_start; }));
    EXPECT_TRUE(m_engine->PlaybackPaused());
    EXPECT_EQ(m_engine->AudioBytesHanded(), bytes) << "the sound moved while paused";

    // The first picture: "," stays on it (whether or not it goes up again).
    ASSERT_TRUE(seekTo(0));
    size_t mark = m_engine->PresentationLog().Entries().size();
    ASSERT_TRUE(m_engine->StepPicture(false));
    ASSERT_TRUE(m_engine->StepPicture(true));
    ASSERT_TRUE(WaitFor([&] { return LastShown() == 1; }));
    std::vector<long> s = ShownSince(mark);
    s.pop_back();
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](long k) { return k == 0; })) << "\",\" left the first picture";

    // The last picture: "." stays on it, "," goes to the one before.
    const long lastPicture = static_cast<long>(m_times.size()) - 1;
    ASSERT_TRUE(seekTo(lastPicture));
    mark = m_engine->PresentationLog().Entries().size();
    ASSERT_TRUE(m_engine->StepPicture(true));
    ASSERT_TRUE(m_engine->StepPicture(true));
    ASSERT_TRUE(m_engine->StepPicture(false));
    ASSERT_TRUE(m_engine->StepPicture(true));
    ASSERT_TRUE(WaitFor([&] { return ShownSince(mark).size() >= 2; }));
    EXPECT_EQ(ShownSince(mark), (std::vector<long>{lastPicture - 1, lastPicture}));
    EXPECT_TRUE(m_engine->Playing()) << "the run ended while paused";

    // Playing on goes from the picture on screen to the end.
    ASSERT_TRUE(m_engine->PausePlayback(false));
    ASSERT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 1, kHangMs));
    EXPECT_EQ(LastShown(), lastPicture);
    m_engine->StopPlayback();
    EXPECT_EQ(m_engine->PlayStatus(), CRunStatus::Done);
}

int main(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    return RunDisplayTests(argc, argv);
}
