// Play mode on inputs with real-world timing (variable rates, late streams,
// holes, rate changes, no timestamps, damage, a start at 1.4 s, a size
// change), through the disk audio driver at its real pace and the video area
// under Xvfb. Expected values come from ffprobe and the ffmpeg command line.
#include "engine/media_engine.h"
#include "platform/x11_window.h"
#include "tests/support/display_main.h"
#include "tests/support/media.h"
#include "tests/support/notify_recorder.h"
#include "tests/support/pace.h"
#include "tests/support/sync_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

// The raw format in which the ffmpeg command line writes samples of the
// engine's output format.
const char* RawFormatOf(AVSampleFormat format)
{
    switch (format) {
    case AV_SAMPLE_FMT_U8:
        return "u8";
    case AV_SAMPLE_FMT_S16:
        return "s16le";
    case AV_SAMPLE_FMT_S32:
        return "s32le";
    case AV_SAMPLE_FMT_FLT:
        return "f32le";
    default:
        return nullptr;
    }
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 10 s transport stream with 60 KB of garbage a third of the way in.
std::string DamagedStream()
{
    std::string bytes = ReadAll(MakeMedia("damage_src.ts", "-f lavfi -i testsrc=s=160x120:r=25:d=10 -f lavfi -i "
                                                           "sine=d=10 -c:v libx264 -g 25 -c:a mp2"));
    if (bytes.empty())
        return {};
    for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 60000 && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string path = TestDir() + "/damaged_region.ts";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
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
};

std::function<std::string()> Clip(SyncVariant v)
{
    return [v] { return MakeSyncClip(v).path; };
}
std::function<double()> ClipSeconds(SyncVariant v)
{
    return [v] { return MakeSyncClip(v).End(); };
}
double ProbeDuration(const std::string& path)
{
    return std::atof(Probe(path, "format=duration").c_str());
}

const TimingCase kTimingCases[] = {
    {"ConstantRate", Clip(SyncVariant::Constant), ClipSeconds(SyncVariant::Constant)},
    {"VariableRate", Clip(SyncVariant::Variable), ClipSeconds(SyncVariant::Variable)},
    {"TenFps", Clip(SyncVariant::Fps10), ClipSeconds(SyncVariant::Fps10)},
    {"AudioThreeSecondsLate", Clip(SyncVariant::AudioLate), ClipSeconds(SyncVariant::AudioLate)},
    {"VideoThreeSecondsLate", Clip(SyncVariant::VideoLate), ClipSeconds(SyncVariant::VideoLate)},
    {"TwoSecondHoleInTheVideo", Clip(SyncVariant::VideoHole), ClipSeconds(SyncVariant::VideoHole)},
    {"TwentyFiveThenThirtyFps", Clip(SyncVariant::RateChange), ClipSeconds(SyncVariant::RateChange)},
    {"RawStreamWithoutTimestamps", Clip(SyncVariant::RawStream), ClipSeconds(SyncVariant::RawStream)},
    {"DamagedRegion", DamagedStream, [] { return 10.0; }},
    {"TransportStreamStartingAt1400ms",
     [] {
         return MakeMedia("start14.ts", "-f lavfi -i testsrc=s=160x120:r=25:d=4 -f lavfi -i sine=d=4 -c:v libx264 "
                                        "-c:a mp2");
     },
     [] { return -1.0; }},
    {"SizeChangesMidStream", SizeChangingStream, [] { return -1.0; }},
    // No drift over a long run: 750 of 750 pictures in 30 s.
    {"ThirtySecondsAt25Fps",
     [] { return MakeMedia("thirty.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=30 -c:v mpeg4 -q:v 10"); },
     [] { return 30.0; }},
};

class PlayTiming : public ::testing::TestWithParam<TimingCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.Valid());
        ASSERT_TRUE(m_engine.CreateVideoArea(m_parent, WindowRect{0, 0, kAreaW, kAreaH}, m_notify.Handle()));
    }
    CX11Parent m_parent{kAreaW, kAreaH};
    CNotifyRecorder m_notify;
    CMediaEngine m_engine;
};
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

    ASSERT_TRUE(m_engine.OpenInput(path));
    long long reference = 0;
    if (m_engine.m_pAudioDecCtx) {
        const char* raw = RawFormatOf(m_engine.m_audioOutFmt);
        ASSERT_NE(raw, nullptr);
        reference = ReferenceBytes(path, raw);
        ASSERT_GT(reference, 0);
    }
    const std::string sound = TestDir() + "/timing_" + c.name + ".raw";
    setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY"); // the device plays at its real pace

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(m_engine.StartPlayback(), 1);
    const double startup = Seconds(std::chrono::steady_clock::now() - start).count();
    const uint32_t run = m_engine.m_runNumber.load();
    ASSERT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 1, static_cast<int>(seconds * 1000) + 20000));
    const double wall = Seconds(std::chrono::steady_clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    m_engine.StopPlayback();

    const int presented = m_engine.m_presentedPictures.load();
    const long long handed = m_engine.m_audioHandedBytes.load();
    const double meanLateMs =
        presented > 0 ? static_cast<double>(m_engine.m_sumPictureLateUs.load()) / presented / 1000.0 : 0.0;
    const double deviceSeconds =
        m_engine.m_obtainedSpec.freq > 0
            ? static_cast<double>(ReadAll(sound).size()) /
                  (m_engine.m_obtainedSpec.freq * m_engine.m_obtainedSpec.channels *
                   (SDL_AUDIO_BITSIZE(m_engine.m_obtainedSpec.format) / 8))
            : 0.0;
    std::printf("play timing %s: pictures %d of %d, audio bytes %lld of %lld, wall %.3f s for %.3f s "
                "(start %.3f s, device %.3f s), pictures behind the clock by %.1f ms on average, %.1f ms at most\n",
                c.name, presented, frames, handed, reference, wall, seconds, startup, deviceSeconds,
                meanLateMs, m_engine.m_maxPictureLateUs.load() / 1000.0);
    EXPECT_EQ(presented, frames);
    EXPECT_EQ(handed, reference);
    // Without audio the run follows the monotonic clock: within one picture
    // (plus the start) of the file's length. With audio it follows the
    // device, and the disk driver sleeps a fixed time per buffer on top of
    // its own work, so on a loaded machine it plays somewhat slower than real
    // time; an early end or a start-time offset still shows.
    EXPECT_GT(wall, seconds - 0.05);
    if (kMeasuresPace) {
        EXPECT_LT(wall, seconds + (reference > 0 ? 0.6 : 0.1));
    }
    EXPECT_EQ(m_notify.Params(WM_PLAY_FINISHED), std::vector<uintptr_t>{run}) << "one message, of this run";
    // Each picture goes up when the clock reaches its own timestamp (from
    // the file). A single picture may be late after a stall (the first
    // decode, a decoder's rebuild at a size change); on average they are
    // within one picture of the sound.
    if (kMeasuresPace) {
        EXPECT_LT(meanLateMs, 40.0);
    }
    EXPECT_EQ(m_engine.m_audioDevice, 0u);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PlayTiming, ::testing::ValuesIn(kTimingCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {
class PlayControl : public PlayTiming {};
} // namespace

TEST_F(PlayControl, StopEndsARunWithinAFewTensOfMilliseconds)
{
    const std::string path = MakeMedia("stop_latency.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=30 -f lavfi -i "
                                                           "sine=d=30 -c:v mpeg4 -c:a mp2");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(m_engine.OpenInput(path));
    setenv("SDL_DISKAUDIOFILE", (TestDir() + "/stop_latency.raw").c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");
    std::vector<double> stops;
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(m_engine.StartPlayback(), 1);
        // Long enough for the reader to fill its queues and wait for room.
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 40 * i));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(m_engine.StopPlayback(), 1);
        stops.push_back(Seconds(std::chrono::steady_clock::now() - start).count() * 1000.0);
        EXPECT_FALSE(m_engine.m_pVideoThread);
        EXPECT_FALSE(m_engine.m_pReadThread);
        EXPECT_EQ(m_engine.m_audioDevice, 0u);
    }
    std::sort(stops.begin(), stops.end());
    std::printf("stop latency: median %.1f ms, longest %.1f ms\n", stops[stops.size() / 2], stops.back());
    // Nothing in a stop waits on a time-out: the median stays well inside
    // 100 ms even on a loaded machine under the sanitizers.
    EXPECT_LT(stops[stops.size() / 2], 100.0);
    EXPECT_EQ(m_notify.Count(WM_PLAY_FINISHED), 8) << "one message per run";
}

TEST_F(PlayControl, InputWithNoPlayableStreamEndsAtOnce)
{
    const std::string path = TestDir() + "/only_text.srt";
    std::ofstream(path) << "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n";
    ASSERT_TRUE(m_engine.OpenInput(path));
    ASSERT_EQ(m_engine.StartPlayback(), 1);
    EXPECT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 1, 2000));
    m_engine.StopPlayback();
    EXPECT_EQ(m_notify.Count(WM_PLAY_FINISHED), 1);
}

TEST_F(PlayControl, LateMessageOfAStoppedRunCarriesItsOwnNumber)
{
    const std::string path = MakeMedia("stop_latency.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=30 -f lavfi -i "
                                                           "sine=d=30 -c:v mpeg4 -c:a mp2");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(m_engine.OpenInput(path));
    setenv("SDL_DISKAUDIOFILE", (TestDir() + "/numbers.raw").c_str(), 1);
    ASSERT_EQ(m_engine.StartPlayback(), 1);
    const uint32_t first = m_engine.m_runNumber.load();
    // A second start stops the first run, which posts its message; the new
    // run has another number.
    ASSERT_EQ(m_engine.StartPlayback(), 1);
    const uint32_t second = m_engine.m_runNumber.load();
    EXPECT_NE(first, second);
    m_engine.StopPlayback();
    EXPECT_EQ(m_notify.Params(WM_PLAY_FINISHED), (std::vector<uintptr_t>{first, second}));
}

int main(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    return RunDisplayTests(argc, argv);
}
