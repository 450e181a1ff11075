// Pause and seek in play mode, through the disk audio driver at its real
// pace and the video area under Xvfb. Where a seek lands comes from
// ffprobe's picture times of the clip; the sound after a seek is found in
// what the device wrote; sync after a pause from the marks of a sync clip.
#include "engine/media_engine.h"
#include "tests/support/device_sound.h"
#include "tests/support/display_main.h"
#include "tests/support/engine_area.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/media.h"
#include "tests/support/pace.h"
#include "tests/support/pacing.h"
#include "tests/support/sync_clip.h"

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
constexpr double kStopBoundS = 5.0;
using Clock = std::chrono::steady_clock;
using Entries = std::vector<CPresentationLog::Entry>;

// 25 fps with a keyframe every 2 s (landing on one is caught), and a tone
// that never rests at zero but for a silent gap at [5.6 s, 5.8 s], as PCM
// so that the device gets it sample for sample.
std::string SeekClip(const char* name, int seconds)
{
    const std::string d = std::to_string(seconds);
    return MakeMedia(name, "-f lavfi -i testsrc=s=160x120:r=25:d=" + d +
                               " -f lavfi -i \"aevalsrc=(0.4+0.2*sin(2*PI*440*t))*(1-between(t\\,5.6\\,5.8)):s=44100:d=" +
                               d + "\" -c:v mpeg4 -g 50 -bf 0 -q:v 8 -c:a pcm_s16le");
}
constexpr double kGapStart = 5.6;

// The first of the file's pictures (ffprobe) at or after targetUs; the last
// one when none is.
int64_t FirstAtOrAfter(const std::vector<int64_t>& times, int64_t targetUs)
{
    int64_t best = INT64_MAX;
    for (int64_t t : times)
        if (t >= targetUs)
            best = std::min(best, t);
    return best != INT64_MAX ? best : *std::max_element(times.begin(), times.end());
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

int64_t LastShownUs(CMediaEngine& e)
{
    const Entries shown = e.PresentationLog().Entries();
    return shown.empty() ? INT64_MIN : shown.back().ptsUs;
}

// Index of the first picture from `from` on that is not a picture of before
// the seek: one earlier than the latest shown before it (preMaxUs), or more
// than a second past it. -1 while none has gone up.
long LandingIndex(const Entries& shown, size_t from, int64_t preMaxUs)
{
    for (size_t k = from; k < shown.size(); ++k)
        if (shown[k].ptsUs < preMaxUs || shown[k].ptsUs > preMaxUs + kSecond)
            return static_cast<long>(k);
    return -1;
}

class PlaySeek : public EngineWithArea<::testing::Test, kAreaW, kAreaH> {
protected:
    std::string UseAudioFile(const std::string& name)
    {
        const std::string path = TestDir() + "/" + name;
        std::remove(path.c_str());
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY"); // the device plays at its real pace
        return path;
    }
    // Seeks to targetUs and waits for the picture it lands on; -1 when none
    // went up.
    long SeekAndLand(int64_t targetUs)
    {
        const Entries before = m_engine->PresentationLog().Entries();
        int64_t preMax = INT64_MIN;
        for (const auto& e : before)
            preMax = std::max(preMax, e.ptsUs);
        if (!m_engine->SeekPlayback(targetUs))
            return -1;
        long landing = -1;
        WaitFor([&] {
            landing = LandingIndex(m_engine->PresentationLog().Entries(), before.size(), preMax);
            return landing >= 0;
        });
        return landing;
    }
};
} // namespace

TEST_F(PlaySeek, EachSeekLandsOnTheFirstPictureAtOrAfterItsTarget)
{
    const std::string path = SeekClip("seek10.mov", 10);
    ASSERT_FALSE(path.empty());
    const std::vector<int64_t> times = ProbePictureTimesUs(path);
    ASSERT_EQ(times.size(), 250u);
    ASSERT_TRUE(m_engine->OpenInput(path));
    const int64_t start = m_engine->InputStartUs();
    UseAudioFile("seeks.raw");
    m_engine->PresentationLog().Enable();
    ASSERT_EQ(m_engine->StartPlayback(), 1);

    struct Step {
        const char* name;
        int64_t targetUs;   // asked for, from the file's start
        int64_t expectUs;   // where it is kept: within the file
    };
    const int64_t end = 10 * kSecond;
    const Step steps[] = {
        {"forward between two keyframes", 5300000, 5300000},
        {"back between two keyframes", 3300000, 3300000},
        {"to the start", 0, 0},
        {"before the start", -100 * kSecond, 0},
        {"past the end", 100 * kSecond, end},
    };
    int64_t landedUs = start;
    for (const Step& s : steps) {
        // Some pictures after the last landing first, so that the next one
        // stands out.
        ASSERT_TRUE(WaitFor([&] { return LastShownUs(*m_engine) >= landedUs + 400000; })) << s.name;
        const long k = SeekAndLand(start + s.targetUs);
        ASSERT_GE(k, 0) << s.name << ": no picture went up after the seek";
        const Entries shown = m_engine->PresentationLog().Entries();
        landedUs = shown[static_cast<size_t>(k)].ptsUs;
        EXPECT_EQ(landedUs, FirstAtOrAfter(times, start + s.expectUs)) << s.name;
        std::printf("seek %s: landed at %.3f s\n", s.name, (landedUs - start) / 1e6);
    }
    // The last seek went to the end: the run plays out.
    ASSERT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 1, kHangMs));
    EXPECT_EQ(m_engine->PlaySeeksDone(), 5);
    EXPECT_EQ(m_engine->PlaySeeksFailed(), 0);
    m_engine->StopPlayback();
    EXPECT_EQ(m_engine->PlayStatus(), CRunStatus::Done);
    EXPECT_EQ(m_notify.Count(WM_PLAY_FINISHED), 1);
}

TEST_F(PlaySeek, SeekWhilePausedShowsTheNewPictureAndTheSoundGoesOnFromTheTarget)
{
    const std::string path = SeekClip("seek10.mov", 10);
    ASSERT_FALSE(path.empty());
    const std::vector<int64_t> times = ProbePictureTimesUs(path);
    ASSERT_FALSE(times.empty());
    ASSERT_TRUE(m_engine->OpenInput(path));
    const int64_t start = m_engine->InputStartUs();
    const std::string sound = UseAudioFile("paused_seek.raw");
    m_engine->PresentationLog().Enable();
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    ASSERT_TRUE(WaitFor([&] { return m_engine->PresentedPictures() >= 10; }));
    ASSERT_TRUE(m_engine->PausePlayback(true));
    EXPECT_TRUE(m_engine->PlaybackPaused());
    const int64_t target = start + 5300000;
    const long k = SeekAndLand(target);
    ASSERT_GE(k, 0);
    EXPECT_EQ(m_engine->PresentationLog().Entries()[static_cast<size_t>(k)].ptsUs, FirstAtOrAfter(times, target));
    EXPECT_TRUE(m_engine->PlaybackPaused()) << "a seek keeps the pause";
    // Paused: no picture goes up and no sound is handed (the window is the
    // only way to see nothing move).
    const int pictures = m_engine->PresentedPictures();
    const long long bytes = m_engine->AudioBytesHanded();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(m_engine->PresentedPictures(), pictures);
    EXPECT_EQ(m_engine->AudioBytesHanded(), bytes);

    ASSERT_TRUE(m_engine->PausePlayback(false));
    EXPECT_FALSE(m_engine->PlaybackPaused());
    // Past the silent gap, then the device's file is read.
    ASSERT_TRUE(WaitFor([&] { return m_engine->PlayPositionUs() >= 6300000; }));
    const SDL_AudioSpec device = m_engine->AudioDeviceSpec();
    m_engine->StopPlayback();

    // The device's file: the sound before the pause, the pause's silence,
    // then the sound from the target on, whose silent gap must come after
    // exactly the time from the target to the gap.
    ASSERT_EQ(device.format, AUDIO_S16LSB);
    const int frameBytes = device.channels * 2;
    const std::string written = ReadWholeFile(sound);
    const std::vector<long long> onsets = SoundOnsets(written, frameBytes, device.silence, device.freq / 4);
    ASSERT_GE(onsets.size(), 2u) << "no sound after the pause";
    const long long resumed = onsets[1];
    auto silentFrame = [&](long long at) {
        for (int b = 0; b < frameBytes; ++b)
            if (static_cast<unsigned char>(written[static_cast<size_t>(at + b)]) != device.silence)
                return false;
        return true;
    };
    long long gap = -1;
    for (long long at = resumed; at + frameBytes <= static_cast<long long>(written.size()); at += frameBytes)
        if (silentFrame(at)) {
            gap = at;
            break;
        }
    ASSERT_GE(gap, 0) << "the gap never played";
    const double playedS = static_cast<double>(gap - resumed) / frameBytes / device.freq;
    const double wantS = kGapStart - (target - start) / 1e6;
    // One audio frame of the clip: a packet of its sound as ffprobe reads it.
    const double frameS = std::atof(Probe(path, "packet=duration_time", "a:0").c_str());
    std::printf("sound after the seek: the gap came %.5f s after the resume, the clip has it %.5f s after the "
                "target (audio frame %.5f s)\n",
                playedS, wantS, frameS);
    EXPECT_NEAR(playedS, wantS, std::max(frameS, 1.0 / device.freq));
}

TEST_F(PlaySeek, PauseHoldsPicturesAndSoundAndBothResumeInSync)
{
    const SyncClip& clip = MakeSyncClip(SyncVariant::Constant);
    ASSERT_FALSE(clip.path.empty());
    const std::vector<int64_t> times = ProbePictureTimesUs(clip.path);
    ASSERT_TRUE(m_engine->OpenInput(clip.path));
    const char* raw = RawFormatForSample(m_engine->AudioOutputFormat().format);
    ASSERT_NE(raw, nullptr);
    const long long reference = ReferenceBytes(clip.path, raw);
    ASSERT_GT(reference, 0);
    const std::string sound = UseAudioFile("pause_sync.raw");
    m_engine->PresentationLog().Enable();
    CFileGrowth growth(sound);
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    // Between the second mark's beep and the third.
    const double pauseAt = clip.marks[1] + kSyncMarkSeconds + 0.05;
    ASSERT_TRUE(WaitFor([&] { return m_engine->PlayPositionUs() >= std::llround(pauseAt * 1e6); }));
    ASSERT_TRUE(m_engine->PausePlayback(true));
    const int pictures = m_engine->PresentedPictures();
    const long long bytes = m_engine->AudioBytesHanded();
    const SDL_AudioSpec device = m_engine->AudioDeviceSpec();
    // A picture or a device buffer on its way when the pause came still
    // goes out; then nothing moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const int settledPictures = m_engine->PresentedPictures();
    const long long settledBytes = m_engine->AudioBytesHanded();
    EXPECT_LE(settledPictures, pictures + 1);
    EXPECT_LE(settledBytes, bytes + device.size);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(m_engine->PresentedPictures(), settledPictures) << "a picture went up while paused";
    EXPECT_EQ(m_engine->AudioBytesHanded(), settledBytes) << "sound was handed while paused";
    EXPECT_EQ(m_notify.Count(WM_PLAY_FINISHED), 0);

    ASSERT_TRUE(m_engine->PausePlayback(false));
    ASSERT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 1, kHangMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long long handed = m_engine->AudioBytesHanded();
    m_engine->StopPlayback();
    growth.Stop();

    // Nothing was lost or played twice: every picture in order, all the sound.
    const Entries shown = m_engine->PresentationLog().Entries();
    ASSERT_EQ(shown.size(), times.size());
    for (size_t k = 0; k < shown.size(); ++k)
        ASSERT_LE(std::llabs(shown[k].ptsUs - times[k]), 1) << "picture " << k;
    EXPECT_EQ(handed, reference);

    // The marks after the pause: each flash goes up when its beep plays.
    const int frameBytes = device.channels * (SDL_AUDIO_BITSIZE(device.format) / 8);
    const std::vector<double> flashes = FlashTimes(clip.path);
    ASSERT_EQ(flashes.size(), clip.marks.size());
    const std::vector<long long> beeps =
        SoundOnsets(ReadWholeFile(sound), frameBytes, device.silence, device.freq / 5);
    const std::vector<CFileGrowth::Sample> written = growth.Samples();
    size_t after = 0;
    while (after < clip.marks.size() && clip.marks[after] < pauseAt)
        ++after;
    const size_t count = clip.marks.size() - after;
    ASSERT_GT(count, 0u);
    ASSERT_GE(beeps.size(), count);
    const double bytesPerSecond = static_cast<double>(device.freq) * frameBytes;
    const double aheadAllowedMs = (2.0 * device.size + BUFSIZ) / bytesPerSecond * 1000.0 + 10.0;
    std::vector<double> syncMs;
    for (size_t m = 0; m < count; ++m) {
        const size_t mark = after + m;
        const long long beep = beeps[beeps.size() - count + m];
        const auto flash = std::find_if(shown.begin(), shown.end(), [&](const CPresentationLog::Entry& e) {
            return std::llabs(e.ptsUs - std::llround(flashes[mark] * 1e6)) <= 1000;
        });
        ASSERT_NE(flash, shown.end());
        syncMs.push_back(std::chrono::duration<double, std::milli>(flash->at - WrittenAt(written, beep)).count());
        EXPECT_GE(syncMs.back(), -aheadAllowedMs) << "flash " << mark << " ahead of its beep";
        std::printf("after the pause, flash %zu went up %.1f ms after its beep\n", mark, syncMs.back());
    }
    std::nth_element(syncMs.begin(), syncMs.begin() + static_cast<long>(syncMs.size() / 2), syncMs.end());
    if (kMeasuresPace) {
        EXPECT_LT(syncMs[syncMs.size() / 2], 150.0) << "median of the flashes behind their beeps";
    }
}

TEST_F(PlaySeek, SeekAfterTheReaderReachedTheEndPlaysOnFromTheTarget)
{
    // Fewer packets than a queue holds: the reader is at the end at once.
    const std::string path = SeekClip("seek2.mov", 2);
    ASSERT_FALSE(path.empty());
    const std::vector<int64_t> times = ProbePictureTimesUs(path);
    ASSERT_EQ(times.size(), 50u);
    ASSERT_TRUE(m_engine->OpenInput(path));
    const int64_t start = m_engine->InputStartUs();
    UseAudioFile("seek_after_end.raw");
    m_engine->PresentationLog().Enable();
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    ASSERT_TRUE(WaitFor([&] { return LastShownUs(*m_engine) >= start + 1500000; }));
    const int64_t target = start + 500000;
    const long k = SeekAndLand(target);
    ASSERT_GE(k, 0);
    ASSERT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 1, kHangMs));
    m_engine->StopPlayback();
    // From the landing on, every picture from the target to the end.
    const Entries shown = m_engine->PresentationLog().Entries();
    std::vector<int64_t> want;
    for (int64_t t : times)
        if (t >= target)
            want.push_back(t);
    std::vector<int64_t> got;
    for (size_t i = static_cast<size_t>(k); i < shown.size(); ++i)
        got.push_back(shown[i].ptsUs);
    EXPECT_EQ(got, want);
    EXPECT_EQ(m_engine->PlayStatus(), CRunStatus::Done);
    EXPECT_EQ(m_notify.Count(WM_PLAY_FINISHED), 1);
}

TEST_F(PlaySeek, RefusedSeekLeavesTheRunPlayingFromWhereItWas)
{
    // An input that cannot go back refuses every seek.
    const std::string clip = MakeMedia("seek_fifo_src.ts", "-f lavfi -i testsrc=s=160x120:r=25:d=3 -f lavfi -i "
                                                           "sine=d=3 -c:v mpeg2video -c:a mp2");
    ASSERT_FALSE(clip.empty());
    const std::vector<int64_t> times = ProbePictureTimesUs(clip);
    const std::string fifo = NewFifo("seek.ts");
    ASSERT_FALSE(fifo.empty());
    std::string data = ReadWholeFile(clip);
    const size_t size = data.size();
    CFifoWriter writer(fifo, std::move(data), size);
    ASSERT_TRUE(m_engine->OpenInput(fifo));
    UseAudioFile("refused.raw");
    m_engine->PresentationLog().Enable();
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    writer.Finish();
    ASSERT_TRUE(WaitFor([&] { return m_engine->PresentedPictures() >= 10; }));
    ASSERT_TRUE(m_engine->SeekPlayback(m_engine->InputStartUs()));
    ASSERT_TRUE(WaitFor([&] { return m_engine->PlaySeeksFailed() == 1; }));
    ASSERT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 1, kHangMs));
    EXPECT_EQ(m_engine->PlaySeeksDone(), 0);
    m_engine->StopPlayback();
    // Every picture once, in order, and no failure said.
    const Entries shown = m_engine->PresentationLog().Entries();
    std::vector<int64_t> got;
    for (const auto& e : shown)
        got.push_back(e.ptsUs);
    EXPECT_EQ(got, times);
    EXPECT_EQ(m_engine->PlayStatus(), CRunStatus::Done);
}

namespace {
struct StopCase {
    const char* name;
    std::function<void(CMediaEngine&)> before;
};
const StopCase kStopCases[] = {
    {"WhilePaused", [](CMediaEngine& e) { e.PausePlayback(true); }},
    {"RightAfterASeek", [](CMediaEngine& e) { e.SeekPlaybackBy(5 * kSecond); }},
    {"RightAfterASeekWhilePaused",
     [](CMediaEngine& e) {
         e.PausePlayback(true);
         e.SeekPlayback(e.InputStartUs());
     }},
    {"RightAfterASeekPastTheEnd", [](CMediaEngine& e) { e.SeekPlaybackBy(100 * kSecond); }},
};
class StopAfter : public PlaySeek, public ::testing::WithParamInterface<StopCase> {};
} // namespace

TEST_P(StopAfter, StopEndsTheRunAtOnce)
{
    const std::string path = SeekClip("seek10.mov", 10);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(m_engine->OpenInput(path));
    UseAudioFile(std::string("stop_") + GetParam().name + ".raw");
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    ASSERT_TRUE(WaitFor([&] { return m_engine->PresentedPictures() >= 3; }));
    GetParam().before(*m_engine);
    const auto start = Clock::now();
    EXPECT_EQ(m_engine->StopPlayback(), 1);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("stop %s took %.3f s\n", GetParam().name, took);
    EXPECT_LT(took, kStopBoundS);
    EXPECT_FALSE(m_engine->PlayThreadsRecorded());
    EXPECT_FALSE(m_engine->AudioDeviceOpen());
    EXPECT_FALSE(m_engine->PlaybackPaused());
    EXPECT_EQ(m_notify.Count(WM_PLAY_FINISHED), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopAfter, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

int main(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    return RunDisplayTests(argc, argv);
}
