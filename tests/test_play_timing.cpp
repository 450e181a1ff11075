// Play mode on inputs with real-world timing (variable rates, late streams,
// holes, rate changes, no timestamps, damage, a start at 1.4 s, a size
// change), through the disk audio driver at its real pace and the video area
// under Xvfb. Expected values come from ffprobe, the ffmpeg command line and
// the marks placed in the sync clips; the times pictures went up are set
// against the sound the device wrote (or the monotonic clock).
#include "engine/media_engine.h"
#include "tests/support/damaged_media.h"
#include "tests/support/device_sound.h"
#include "tests/support/display_main.h"
#include "tests/support/engine_area.h"
#include "tests/support/media.h"
#include "tests/support/notify_recorder.h"
#include "tests/support/pace.h"
#include "tests/support/pacing.h"
#include "tests/support/sync_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

namespace {
constexpr int kAreaW = 160;
constexpr int kAreaH = 120;
using Seconds = std::chrono::duration<double>;

// A 10 s transport stream with 60 KB of garbage a third of the way in.
std::string DamagedStream()
{
    return WithNoise(MakeMedia("damage_src.ts", "-f lavfi -i testsrc=s=160x120:r=25:d=10 -f lavfi -i "
                                                "sine=d=10 -c:v libx264 -g 25 -c:a mp2"),
                     "damaged_region.ts", 1.0 / 3, 60000);
}

// A transport stream whose pictures change size half-way (160x120 then
// 352x288), with sound throughout.
std::string SizeChangingStream()
{
    const std::string a = MakeMedia("size_a.ts", "-f lavfi -i testsrc=s=160x120:r=25:d=2 -f lavfi -i sine=d=2 "
                                                 "-c:v libx264 -x264-params repeat-headers=1 -c:a mp2");
    const std::string b = MakeMedia("size_b.ts", "-f lavfi -i testsrc2=s=352x288:r=25:d=2 -f lavfi -i "
                                                 "sine=f=880:d=2 -c:v libx264 -x264-params repeat-headers=1 -c:a mp2");
    if (a.empty() || b.empty())
        return {};
    const std::string list = TestDir() + "/size_parts.txt";
    std::ofstream(list) << "file " << ShellQuote(a) << "\nfile " << ShellQuote(b) << "\n";
    return MakeMedia("size_change.ts", "-f concat -safe 0 -i " + ShellQuote(list) + " -c copy");
}

struct TimingCase {
    const char* name;
    std::function<std::string()> make;
    // Seconds the file plays from its start time; negative: ffprobe's
    // duration of the file.
    std::function<double()> seconds;
    // A raw stream's pictures carry no timestamps: they are due every this
    // many seconds from the start, as the clip was made. 0: ffprobe reads
    // each picture's timestamp from the file.
    double placedFrameSeconds;
    // A sync clip's marks (a flash and a beep at once); none for other files.
    std::function<std::vector<double>()> marks;
};

std::function<std::string()> Clip(SyncVariant v)
{
    return [v] { return MakeSyncClip(v).path; };
}
std::function<double()> ClipSeconds(SyncVariant v)
{
    return [v] { return MakeSyncClip(v).End(); };
}
std::function<std::vector<double>()> Marks(SyncVariant v)
{
    return [v] { return MakeSyncClip(v).marks; };
}
double ProbeDuration(const std::string& path)
{
    return std::atof(Probe(path, "format=duration").c_str());
}

const TimingCase kTimingCases[] = {
    {"ConstantRate", Clip(SyncVariant::Constant), ClipSeconds(SyncVariant::Constant), 0,
     Marks(SyncVariant::Constant)},
    {"VariableRate", Clip(SyncVariant::Variable), ClipSeconds(SyncVariant::Variable), 0,
     Marks(SyncVariant::Variable)},
    {"TenFps", Clip(SyncVariant::Fps10), ClipSeconds(SyncVariant::Fps10), 0,
     Marks(SyncVariant::Fps10)},
    {"AudioThreeSecondsLate", Clip(SyncVariant::AudioLate), ClipSeconds(SyncVariant::AudioLate), 0,
     Marks(SyncVariant::AudioLate)},
    {"VideoThreeSecondsLate", Clip(SyncVariant::VideoLate), ClipSeconds(SyncVariant::VideoLate), 0,
     Marks(SyncVariant::VideoLate)},
    {"TwoSecondHoleInTheVideo", Clip(SyncVariant::VideoHole), ClipSeconds(SyncVariant::VideoHole), 0,
     Marks(SyncVariant::VideoHole)},
    {"TwentyFiveThenThirtyFps", Clip(SyncVariant::RateChange), ClipSeconds(SyncVariant::RateChange), 0,
     Marks(SyncVariant::RateChange)},
    {"RawStreamWithoutTimestamps", Clip(SyncVariant::RawStream), ClipSeconds(SyncVariant::RawStream), 0.04,
     Marks(SyncVariant::RawStream)},
    {"DamagedRegion", DamagedStream, [] { return 10.0; }, 0, {}},
    {"TransportStreamStartingAt1400ms",
     [] {
         return MakeMedia("start14.ts", "-f lavfi -i testsrc=s=160x120:r=25:d=4 -f lavfi -i sine=d=4 -c:v libx264 "
                                        "-c:a mp2");
     },
     [] { return -1.0; }, 0, {}},
    {"SizeChangesMidStream", SizeChangingStream, [] { return -1.0; }, 0, {}},
    // No drift over a long run: the last second's pictures are as close to
    // the clock as the first ones.
    {"ThirtySecondsAt25Fps",
     [] { return MakeMedia("thirty.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=30 -c:v mpeg4 -q:v 10"); },
     [] { return 30.0; }, 0, {}},
};

// The timestamps the pictures must go up with, in order: ffprobe's, or the
// placed ones of a raw stream.
std::vector<int64_t> ExpectedPictureTimesUs(const TimingCase& c, const std::string& path, int64_t startUs)
{
    std::vector<int64_t> times = ProbePictureTimesUs(path);
    if (c.placedFrameSeconds > 0)
        for (size_t k = 0; k < times.size(); ++k)
            times[k] = startUs + std::llround(static_cast<double>(k) * c.placedFrameSeconds * 1e6);
    return times;
}

// Index of the first picture whose timestamp differs from the expected one
// by more than a microsecond of rounding; -1 when none does.
long FirstMismatch(const std::vector<CPresentationLog::Entry>& shown, const std::vector<int64_t>& expected)
{
    for (size_t k = 0; k < shown.size() && k < expected.size(); ++k)
        if (std::llabs(shown[k].ptsUs - expected[k]) > 1)
            return static_cast<long>(k);
    return -1;
}

class PlayTiming : public EngineWithArea<::testing::TestWithParam<TimingCase>, kAreaW, kAreaH> {};
} // namespace

TEST_P(PlayTiming, EveryPictureAndAllTheSoundPlayInTheFilesOwnTime)
{
    const TimingCase& c = GetParam();
    const std::string path = c.make();
    ASSERT_FALSE(path.empty());
    double seconds = c.seconds();
    if (seconds < 0)
        seconds = ProbeDuration(path);
    ASSERT_GT(seconds, 0.0);
    const int frames = CountVideoFrames(path);
    ASSERT_GT(frames, 0);
    const int64_t startUs = std::llround(FileStartTime(path) * 1e6);
    const std::vector<int64_t> expectedTimes = ExpectedPictureTimesUs(c, path, startUs);
    ASSERT_EQ(static_cast<int>(expectedTimes.size()), frames);

    ASSERT_TRUE(m_engine->OpenInput(path));
    long long reference = 0;
    if (m_engine->AudioDecoder()) {
        const char* raw = RawFormatForSample(m_engine->AudioOutputFormat().format);
        ASSERT_NE(raw, nullptr);
        reference = ReferenceBytes(path, raw);
        ASSERT_GT(reference, 0);
    }
    const std::string sound = TestDir() + "/timing_" + c.name + ".raw";
    std::remove(sound.c_str());
    setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY"); // the device plays at its real pace

    m_engine->PresentationLog().Enable();
    CFileGrowth growth(sound);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    const uint32_t run = m_engine->RunNumber();
    ASSERT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 1, static_cast<int>(seconds * 1000) + 20000));
    const double wall = Seconds(std::chrono::steady_clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The run has ended by itself: what its device took is read before the
    // run is joined and goes.
    const long long handed = m_engine->AudioBytesHanded();
    const SDL_AudioSpec device = m_engine->AudioDeviceSpec();
    m_engine->StopPlayback();
    growth.Stop();

    const std::vector<CPresentationLog::Entry> shown = m_engine->PresentationLog().Entries();
    const std::vector<CFileGrowth::Sample> written = growth.Samples();
    const int frameBytes = device.channels * (SDL_AUDIO_BITSIZE(device.format) / 8);
    const double bytesPerSecond = reference > 0 ? static_cast<double>(device.freq) * frameBytes : 0.0;
    const std::string deviceBytes = reference > 0 ? ReadWholeFile(sound) : std::string();
    const std::vector<double> marks = c.marks ? c.marks() : std::vector<double>();
    // The reference clock: the sound the disk device has written when there
    // is sound, the monotonic clock from the start otherwise. A picture may
    // go up ahead of the written sound by what the device still holds (its
    // buffer, SDL's, stdio's), never more; without sound, never ahead. Silence
    // the device got before the sound began beyond the input's own lead (its
    // sound's start time, and the silence the ffmpeg command line decodes
    // first) means the reader was slow to start: it holds the sound back,
    // not the pictures, and is left out of the position.
    long long skipped = 0;
    if (reference > 0 && marks.empty()) {
        const double audioStart = std::atof(Probe(path, "stream=start_time", "a:0").c_str());
        const char* raw = RawFormatForSdl(device.format);
        ASSERT_NE(raw, nullptr);
        const long long lead =
            std::llround((audioStart - startUs / 1e6) * device.freq) * frameBytes +
            LeadingSilenceBytes(DecodeWithFfmpeg(path, raw, device.freq, device.channels), frameBytes, device.silence);
        skipped = std::max(0LL, LeadingSilenceBytes(deviceBytes, frameBytes, device.silence) - lead);
    }
    const PacingFigures pacing = reference > 0
                                     ? PacingAgainstAudioFile(shown, startUs, written, bytesPerSecond, skipped)
                                     : PacingAgainstMonotonic(shown, startUs, start);
    const int64_t aheadAllowedUs =
        reference > 0 ? std::llround((2.0 * device.size + BUFSIZ) / bytesPerSecond * 1e6) + 10000 : 2000;
    std::printf("play timing %s: pictures %zu of %d, audio bytes %lld of %lld, wall %.3f s for %.3f s; against "
                "the %s: %d pictures compared, at most %.1f ms ahead (allowed %.1f), median %.1f ms behind, "
                "%.1f ms over the last second (%.1f ms of silence before the sound left out)\n",
                c.name, shown.size(), frames, handed, reference, wall, seconds, reference > 0 ? "sound" : "clock",
                pacing.compared, pacing.mostAheadUs / 1000.0, aheadAllowedUs / 1000.0, pacing.medianLateUs / 1000.0,
                pacing.medianLateLastUs / 1000.0, reference > 0 ? skipped / bytesPerSecond * 1000.0 : 0.0);

    // Every picture, in order, with its own timestamp from the file.
    EXPECT_EQ(static_cast<int>(shown.size()), frames);
    const long mismatch = FirstMismatch(shown, expectedTimes);
    EXPECT_EQ(mismatch, -1) << "picture " << mismatch << " went up as " << shown[std::max(mismatch, 0L)].ptsUs
                            << " us, the file has " << expectedTimes[static_cast<size_t>(std::max(mismatch, 0L))];
    EXPECT_EQ(handed, reference);
    // Each picture goes up when its timestamp is due on the reference clock:
    // never ahead of it.
    EXPECT_GT(pacing.compared, frames / 2);
    EXPECT_LE(pacing.mostAheadUs, aheadAllowedUs);
    if (reference > 0 && !marks.empty()) {
        // A sync clip: each flash goes up when its beep is played. The flashes
        // are found in the file by the ffmpeg command line, the beeps where
        // the device wrote them; the median of the marks may be late by much
        // less than the span a wrong start, a drift or pictures shown
        // without waiting give (load may hold single pictures back). A beep
        // starts after at least 0.2 s of silence (the marks are 0.5 s apart
        // or more), so a short underrun inside a beep is not taken for one.
        const std::vector<double> flashes = FlashTimes(path);
        const std::vector<long long> beeps = SoundOnsets(deviceBytes, frameBytes, device.silence, device.freq / 5);
        ASSERT_EQ(flashes.size(), marks.size());
        ASSERT_EQ(beeps.size(), marks.size());
        std::vector<double> syncMs;
        for (size_t k = 0; k < marks.size(); ++k) {
            const auto flash = std::find_if(shown.begin(), shown.end(), [&](const CPresentationLog::Entry& e) {
                return std::llabs(e.ptsUs - std::llround(flashes[k] * 1e6)) <= 1000;
            });
            ASSERT_NE(flash, shown.end()) << "the flash at " << flashes[k] << " s never went up";
            syncMs.push_back(Seconds(flash->at - WrittenAt(written, beeps[k])).count() * 1000.0);
            EXPECT_GE(syncMs.back(), -aheadAllowedUs / 1000.0) << "flash " << k << " ahead of its beep";
        }
        std::printf("  flash after beep (ms):");
        for (double ms : syncMs)
            std::printf(" %.1f", ms);
        std::printf("\n");
        std::nth_element(syncMs.begin(), syncMs.begin() + static_cast<long>(syncMs.size() / 2), syncMs.end());
        if (kMeasuresPace) {
            EXPECT_LT(syncMs[syncMs.size() / 2], 150.0) << "median of the flashes behind their beeps";
        }
    } else if (kMeasuresPace) {
        // Behind the clock by much less than the span a wrong start time, a
        // drift or pictures shown without waiting give; load may hold single
        // pictures back, not the median.
        EXPECT_LT(pacing.medianLateUs, 150000);
        EXPECT_LT(pacing.medianLateLastUs, 150000);
    }
    // The run ends after the last picture's duration and the last sound, not
    // before; only a run that hangs on long after its end breaks the upper
    // bound.
    EXPECT_GT(wall, seconds - 0.05);
    if (kMeasuresPace) {
        EXPECT_LT(wall, seconds + 5.0);
    }
    EXPECT_EQ(m_notify.Params(WM_PLAY_FINISHED), std::vector<uintptr_t>{run}) << "one message, of this run";
    EXPECT_FALSE(m_engine->AudioDeviceOpen());
}

INSTANTIATE_TEST_SUITE_P(Inputs, PlayTiming, ::testing::ValuesIn(kTimingCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {
class PlayControl : public PlayTiming {};
} // namespace

TEST_F(PlayControl, StopEndsARunAtOnce)
{
    const std::string path = MakeMedia("stop_latency.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=30 -f lavfi -i "
                                                           "sine=d=30 -c:v mpeg4 -c:a mp2");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(m_engine->OpenInput(path));
    setenv("SDL_DISKAUDIOFILE", (TestDir() + "/stop_latency.raw").c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");
    std::vector<double> stops;
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(m_engine->StartPlayback(), 1);
        // Long enough for the reader to fill its queues and wait for room.
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 40 * i));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(m_engine->StopPlayback(), 1);
        stops.push_back(Seconds(std::chrono::steady_clock::now() - start).count() * 1000.0);
        EXPECT_FALSE(m_engine->PlayThreadsRecorded());
        EXPECT_FALSE(m_engine->AudioDeviceOpen());
    }
    std::sort(stops.begin(), stops.end());
    std::printf("stop latency: median %.1f ms, longest %.1f ms\n", stops[stops.size() / 2], stops.back());
    // A stop wakes every waiter instead of waiting for the reader, the
    // decoders or the device: each ends within a second however loaded the
    // machine (the figures above are what to watch for speed).
    EXPECT_LT(stops.back(), 1000.0);
    EXPECT_EQ(m_notify.Count(WM_PLAY_FINISHED), 8) << "one message per run";
}

TEST_F(PlayControl, InputWithNoPlayableStreamEndsAtOnce)
{
    const std::string path = TestDir() + "/only_text.srt";
    std::ofstream(path) << "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n";
    ASSERT_TRUE(m_engine->OpenInput(path));
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    EXPECT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 1, 2000));
    m_engine->StopPlayback();
    EXPECT_EQ(m_notify.Count(WM_PLAY_FINISHED), 1);
}

TEST_F(PlayControl, LateMessageOfAStoppedRunCarriesItsOwnNumber)
{
    const std::string path = MakeMedia("stop_latency.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=30 -f lavfi -i "
                                                           "sine=d=30 -c:v mpeg4 -c:a mp2");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(m_engine->OpenInput(path));
    setenv("SDL_DISKAUDIOFILE", (TestDir() + "/numbers.raw").c_str(), 1);
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    const uint32_t first = m_engine->RunNumber();
    // A second start stops the first run, which posts its message; the new
    // run has another number.
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    const uint32_t second = m_engine->RunNumber();
    EXPECT_NE(first, second);
    m_engine->StopPlayback();
    EXPECT_EQ(m_notify.Params(WM_PLAY_FINISHED), (std::vector<uintptr_t>{first, second}));
}

int main(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    return RunDisplayTests(argc, argv);
}
