// Play mode through the real SDL audio device (disk driver) and the video
// area under Xvfb.
#include "engine/clocks.h"
#include "engine/media_engine.h"
#include "tests/support/damaged_media.h"
#include "tests/support/device_sound.h"
#include "tests/support/display_main.h"
#include "tests/support/engine_area.h"
#include "tests/support/join_packets.h"
#include "tests/support/media.h"
#include "tests/support/pace.h"
#include "tests/support/pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace {
// Bigger than the 160x120 clips and smaller than the 352x288 half of the size-change clip, so
// pictures on both sides of the area's size get played.
constexpr int kAreaW = 320;
constexpr int kAreaH = 240;
// A signal that never rests at zero, so the silence after the end can be
// told from the sound.
const std::string kTone = "-f lavfi -i \"aevalsrc=0.4+0.2*sin(2*PI*440*t)|0.3+0.2*sin(2*PI*660*t):d=1.5\" ";

// Adds the audio file and the end-of-run wait to the engine and area fixture. A test that reads or
// times the sound calls UseAudioFile before StartPlayback, because SDL's disk driver looks at its
// environment variables when a device is opened, not while it plays.
class PlaybackTest : public EngineWithArea<::testing::Test, kAreaW, kAreaH> {
protected:
    // Where the disk audio driver writes the next device's sound.
    std::string UseAudioFile(const std::string& name, bool realTime)
    {
        const std::string path = TestDir() + "/" + name;
        // A file left under this name by an earlier run must not pass for the sound of the next
        // one.
        std::remove(path.c_str());
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        // With the variable unset the disk driver pauses for about one buffer's duration per
        // write, as a sound card would; a delay of 0 lets it write as fast as the callback
        // delivers.
        if (realTime)
            unsetenv("SDL_DISKAUDIODELAY");
        else
            setenv("SDL_DISKAUDIODELAY", "0", 1);
        return path;
    }
    // The count is a total since the recorder started, not a number of new messages: a test with
    // several runs passes the messages seen so far plus one.
    bool Finished(int count, int timeoutMs = 20000) { return m_notify.WaitFor(WM_PLAY_FINISHED, count, timeoutMs); }
};

// With join at 1 the encoded source itself is played; above 1 a second file, named by the file
// field, is made from it with its packets joined.
struct AudioCase {
    const char* name;
    const char* file;
    const char* codecArgs;
    int join;
};

const AudioCase kAudioCases[] = {
    {"Aac", "tone_aac.m4a", "-c:a aac", 1},
    {"Mp3", "tone.mp3", "-c:a libmp3lame", 1},
    {"Vorbis", "tone.ogg", "-c:a libvorbis", 1},
    {"Mp2SeveralFramesPerPacket", "tone_mp2.nut", "-c:a mp2", 4},
    {"PcmFramesLargerThanTheBuffer", "tone_pcm.nut", "-ar 48000 -c:a pcm_s32le", 200},
    {"PcmU8", "tone_u8.wav", "-c:a pcm_u8", 1},
    // Sample formats SDL has no device format for.
    {"PcmDouble", "tone_f64.wav", "-c:a pcm_f64le", 1},
    {"PcmSigned64", "tone_s64.nut", "-c:a pcm_s64le", 1},
};

// PlaybackTest already has ::testing::Test as a base, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base. The other parameterised
// fixtures below do the same.
class AudioPlayback : public PlaybackTest, public ::testing::WithParamInterface<AudioCase> {};
} // namespace

// Plays a 1.5 s tone to its own end, then compares the disk driver's file with the ffmpeg command
// line's decoding of the same input, in the format the device was really opened with.
TEST_P(AudioPlayback, DevicePlaysTheWholeDecodedSoundInTheFormatItWasOpenedWith)
{
    const AudioCase& c = GetParam();
    // The prefix keeps the source apart from the joined file, which is written under the plain
    // name.
    std::string path = MakeMedia(std::string("src_") + c.file, kTone + c.codecArgs);
    if (c.join > 1)
        path = JoinAudioPackets(path, c.file, c.join);
    ASSERT_FALSE(path.empty());

    ASSERT_TRUE(m_engine->OpenInput(path));
    // At the device's real pace, as a sound card takes it.
    const std::string sound = UseAudioFile(std::string(c.name) + ".raw", true);
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    ASSERT_TRUE(Finished(1));
    // The run has ended by itself and closed its device; what the device
    // took is read before the run is joined and goes.
    EXPECT_FALSE(m_engine->AudioDeviceOpen());
    const SDL_AudioSpec device = m_engine->AudioDeviceSpec();
    const long long handed = m_engine->AudioBytesHanded();
    m_engine->StopPlayback();
    // Counted after StopPlayback, so a second message posted by stopping a run that had already
    // ended would be caught too.
    EXPECT_EQ(m_notify.Count(WM_PLAY_FINISHED), 1) << "an input without video ends once";
    EXPECT_FALSE(m_engine->AudioDeviceOpen());

    // What SDL said, at the opening, the device plays: the disk driver wrote
    // the sound in that format. The ffmpeg command line decodes the input
    // into the same format; what the callback delivered must read back as
    // that sound, sample for sample. Bytes delivered in another format than
    // the one SDL was told read back as noise.
    const char* raw = RawFormatForSdl(device.format);
    ASSERT_NE(raw, nullptr) << "device format " << device.format;
    // Rate and channel count are the opened device's, not the file's, so both sides have the same
    // layout and can be compared by index.
    const std::string reference = DecodeWithFfmpeg(path, raw, device.freq, device.channels);
    ASSERT_FALSE(reference.empty());
    // Both sides go through the same extraction with the device's own silence value. The tone
    // stays within 0.2 to 0.6 in one channel and 0.1 to 0.5 in the other, so it never touches zero
    // and padding is not mistaken for it.
    const std::vector<double> want = SoundSamples(reference, device.format, device.channels, device.silence);
    const std::vector<double> got =
        SoundSamples(ReadWholeFile(sound), device.format, device.channels, device.silence);
    // Has to stop the test on a difference: the loop below indexes both vectors with one counter.
    ASSERT_EQ(got.size(), want.size()) << "samples of sound, device format " << raw;
    // One unit of an integer format on a scale of -1 to 1: 2^-15 for 16 bits, 2^-7 for 8 bits. A
    // difference of a single rounding step therefore passes, while float formats get a fixed 1e-6.
    const double step = SDL_AUDIO_ISFLOAT(device.format) ? 1e-6 : std::ldexp(1.0, 1 - SDL_AUDIO_BITSIZE(device.format));
    // A first equal to the size means that no sample differs; the failure message tests for it
    // before it indexes the vectors.
    size_t differ = 0, first = got.size();
    for (size_t i = 0; i < got.size(); ++i)
        if (std::abs(got[i] - want[i]) > step) {
            first = std::min(first, i);
            ++differ;
        }
    EXPECT_EQ(differ, 0u) << "of " << got.size() << " samples, device format " << raw << "; the first, " << first
                          << ", is " << (first < got.size() ? got[first] : 0.0) << " instead of "
                          << (first < got.size() ? want[first] : 0.0);
    // The engine's own count must match the decoded length to the byte, so silence used to fill up
    // a device buffer may not be counted as sound.
    EXPECT_EQ(handed, static_cast<long long>(reference.size()));

    // Nothing of the decoder's precision is lost on the way (up to the 32
    // bits a device sample has at most).
    const AVSampleFormat decoded = av_get_sample_fmt(Probe(path, "stream=sample_fmt", "a:0").c_str());
    ASSERT_NE(decoded, AV_SAMPLE_FMT_NONE);
    // A 16-bit decoder needs a device of 16 bits or more; pcm_f64le decodes to 64 bits, which the
    // cap lowers to 32, so a 32-bit device passes.
    EXPECT_GE(SDL_AUDIO_BITSIZE(device.format), std::min(32, 8 * av_get_bytes_per_sample(decoded)))
        << "decoder gives " << av_get_sample_fmt_name(decoded) << ", device plays " << raw;
}

// The case name becomes the end of the test's name, where googletest accepts only letters, digits
// and underscores and no duplicates.
INSTANTIATE_TEST_SUITE_P(Codecs, AudioPlayback, ::testing::ValuesIn(kAudioCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {
// Holds a function instead of a path because the table is initialised before main: ffmpeg then
// runs only when the case itself does.
struct VideoCase {
    const char* name;
    std::function<std::string()> make;
};

// Two parts joined into one file: 160x120 yuv444p, then 352x288 yuv420p.
// Headers repeat in the stream, so the decoder meets the change mid-stream.
std::string SizeChangingStream()
{
    const std::string a = MakeMedia("small.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=0.6 -c:v libx264 "
                                                 "-x264-params repeat-headers=1");
    const std::string b = MakeMedia("large.mkv", "-f lavfi -i testsrc2=s=352x288:r=25:d=0.6 -c:v libx264 "
                                                 "-x264-params repeat-headers=1");
    const std::string list = TestDir() + "/parts.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // list before ffmpeg reads it.
    std::ofstream(list) << "file " << ShellQuote(a) << "\nfile " << ShellQuote(b) << "\n";
    if (a.empty() || b.empty())
        return {};
    // Copying the streams keeps both encodings as they are; encoding again would scale everything
    // to one size and remove the change. The option -safe 0 lets the list name files by any path.
    return MakeMedia("size_change.mkv", "-f concat -safe 0 -i " + ShellQuote(list) + " -c copy");
}

// The clips hold 30, 25 and 30 pictures. With B-frames the decoding order differs from the display
// order, and the decoder still holds pictures when the input ends, so the last ones appear only if
// it is drained.
const VideoCase kVideoCases[] = {
    {"H264WithBFrames",
     [] { return MakeMedia("bframes.mp4", "-f lavfi -i testsrc=s=160x120:r=25:d=1.2 -c:v libx264 -bf 3"); }},
    {"Mpeg4Avi", [] { return MakeMedia("mpeg4.avi", "-f lavfi -i testsrc=s=160x120:r=25:d=1 -c:v mpeg4"); }},
    {"SizeChangesMidStream", SizeChangingStream},
};

class VideoPlayback : public PlaybackTest, public ::testing::WithParamInterface<VideoCase> {};
} // namespace

TEST_P(VideoPlayback, EveryPictureIsPresented)
{
    const std::string path = GetParam().make();
    ASSERT_FALSE(path.empty());
    const int frames = CountVideoFrames(path);
    ASSERT_GT(frames, 0);
    ASSERT_TRUE(m_engine->OpenInput(path));
    // These clips have no sound, so no audio file is set up and the pictures have no audio to
    // follow.
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    ASSERT_TRUE(Finished(1));
    m_engine->StopPlayback();
    EXPECT_EQ(m_engine->PresentedPictures(), frames);
    EXPECT_EQ(m_notify.Count(WM_PLAY_FINISHED), 1);
}

INSTANTIATE_TEST_SUITE_P(Inputs, VideoPlayback, ::testing::ValuesIn(kVideoCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {
// One stream stops long before the other, to show that the run's end depends on both of them.
struct EndingCase {
    const char* name;
    const char* file;
    const char* args;
    double seconds; // the longer stream's length
};

const EndingCase kEndingCases[] = {
    {"AudioEndsFirst", "short_audio.mp4",
     "-f lavfi -i testsrc=s=160x120:r=25:d=1.5 -f lavfi -i sine=d=0.4 -c:v libx264 -c:a aac", 1.5},
    {"VideoEndsFirst", "short_video.mp4",
     "-f lavfi -i testsrc=s=160x120:r=25:d=0.4 -f lavfi -i sine=d=1.5 -c:v libx264 -c:a aac", 1.5},
};

class PlaybackEnding : public PlaybackTest, public ::testing::WithParamInterface<EndingCase> {};
} // namespace

TEST_P(PlaybackEnding, EndsOnceWhenTheLongerStreamHasPlayed)
{
    const EndingCase& c = GetParam();
    const std::string path = MakeMedia(c.file, c.args);
    ASSERT_FALSE(path.empty());
    const int frames = CountVideoFrames(path);
    // Bytes are compared, so the reference has to use the device's sample size: four bytes here,
    // matching the float samples FFmpeg's AAC decoder gives. A change of device format for AAC
    // changes this count.
    const long long reference = ReferenceBytes(path, "f32le");
    ASSERT_GT(frames, 0);
    ASSERT_GT(reference, 0);
    ASSERT_TRUE(m_engine->OpenInput(path));
    UseAudioFile(std::string(c.name) + ".raw", true);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    ASSERT_TRUE(Finished(1));
    // Taken before the pause below, which would otherwise count as playing time.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Nothing else is posted once the run has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Must come before StopPlayback, since the count goes with the run; the number of presented
    // pictures can still be read afterwards.
    const long long handed = m_engine->AudioBytesHanded();
    m_engine->StopPlayback();
    EXPECT_EQ(m_notify.Count(WM_PLAY_FINISHED), 1);
    EXPECT_EQ(m_engine->PresentedPictures(), frames) << "the video plays on after the audio";
    EXPECT_EQ(handed, reference) << "the audio plays on after the video";
    if (kMeasuresPace) {
        // Accepts 1.2 to 1.8 s. A run that ended with the short stream would take about 0.4 s, and
        // one that played the streams one after the other about 1.9 s.
        EXPECT_NEAR(wall, c.seconds, 0.3);
    }
    EXPECT_FALSE(m_engine->PlayThreadsRecorded());
}

INSTANTIATE_TEST_SUITE_P(Endings, PlaybackEnding, ::testing::ValuesIn(kEndingCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {
struct StopCase {
    const char* name;
    const char* file;
    const char* args;
};

// Each clip lasts 30 s, far beyond the test's limits, so only the stop can end the run. The three
// cases cover both streams together and each one alone.
const StopCase kStopCases[] = {
    {"VideoAndAudio", "long_va.mkv",
     "-f lavfi -i testsrc=s=160x120:r=25:d=30 -f lavfi -i sine=d=30 -c:v mpeg4 -c:a mp2"},
    {"AudioOnly", "long_a.mka", "-f lavfi -i sine=d=30 -c:a mp2"},
    {"VideoOnly", "long_v.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=30 -c:v mpeg4"},
};

class StopPlaybackCase : public PlaybackTest, public ::testing::WithParamInterface<StopCase> {};
} // namespace

TEST_P(StopPlaybackCase, StopRightAfterStartIsPromptAndEndsEverything)
{
    const StopCase& c = GetParam();
    const std::string path = MakeMedia(c.file, c.args);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(m_engine->OpenInput(path));
    UseAudioFile(std::string("stop_") + c.name + ".raw", true);
    // With no delay the stop may meet threads and a device that are still starting; after 300 ms
    // it meets a run under way. The second pass also shows that a stopped engine starts again.
    for (int delayMs : {0, 300}) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(m_engine->StartPlayback(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        EXPECT_EQ(m_engine->StopPlayback(), 1);
        // Covers the start and the pause as well as the stop, which is why the limit below grows
        // with the delay: 2.5 s, then 2.8 s.
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(delayMs + 2500)) << "a 30 s file must not be waited for";
        EXPECT_FALSE(m_engine->PlayThreadsRecorded());
        EXPECT_FALSE(m_engine->Playing());
        EXPECT_FALSE(m_engine->AudioDeviceOpen());
    }
    EXPECT_EQ(m_engine->StopPlayback(), 1) << "stopping twice is harmless";
}

INSTANTIATE_TEST_SUITE_P(Inputs, StopPlaybackCase, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The second start follows a run that ended by itself, with neither StopPlayback nor OpenInput in
// between, so StartPlayback alone has to clear away the old run and go back to the beginning.
TEST_F(PlaybackTest, StartAfterARunThatEndedPlaysAgainFromTheStart)
{
    const std::string path = MakeMedia("again.mp4", "-f lavfi -i testsrc=s=160x120:r=25:d=0.8 -f lavfi -i "
                                                    "sine=d=0.8 -c:v libx264 -c:a aac");
    ASSERT_FALSE(path.empty());
    const int frames = CountVideoFrames(path);
    ASSERT_TRUE(m_engine->OpenInput(path));
    UseAudioFile("again.raw", true);
    int posted = 0;
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(m_engine->StartPlayback(), 1) << "run " << run;
        ASSERT_TRUE(Finished(posted + 1)) << "run " << run;
        // Let the run finish by itself completely before the next start.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Read again from the recorder instead of adding one, so the next wait is for a message
        // that comes after everything posted so far.
        posted = m_notify.Count(WM_PLAY_FINISHED);
        // Pictures lost to the audio's end are few; most of the file plays.
        EXPECT_GT(m_engine->PresentedPictures(), frames / 2) << "run " << run;
    }
    m_engine->StopPlayback();
}

// Covers both ways of having no input: nothing opened yet, and an open that failed. Neither may
// leave play threads behind.
TEST_F(PlaybackTest, RefusesWithoutInputAndAfterAFailedOpen)
{
    EXPECT_EQ(m_engine->StartPlayback(), 0);
    const std::string text = TestDir() + "/not_media.mp4";
    std::ofstream(text) << "plain text";
    EXPECT_FALSE(m_engine->OpenInput(text));
    EXPECT_EQ(m_engine->StartPlayback(), 0);
    EXPECT_FALSE(m_engine->PlayThreadsRecorded());
}

// Only reaching the end is required. Pictures and sound are not counted, because the damage may
// cost some of either.
TEST_F(PlaybackTest, DamagedInputsPlayToAnEnd)
{
    const std::string damaged = WithNoise(MakeMedia("damaged_src.ts", "-f lavfi -i testsrc=s=160x120:r=25:d=1.5 "
                                                                      "-f lavfi -i sine=d=1.5 -c:v libx264 -c:a mp2"),
                                          "damaged.ts", 1.0 / 3, 30000);
    ASSERT_FALSE(damaged.empty());
    // The cut falls at two thirds, behind the place where the noise starts, so this file is both
    // damaged and incomplete.
    const std::string cut = CutShort(damaged, "cut.ts", 2.0 / 3);
    ASSERT_FALSE(cut.empty());

    UseAudioFile("damaged.raw", true);
    int posted = 0;
    for (const std::string& path : {damaged, cut}) {
        ASSERT_TRUE(m_engine->OpenInput(path)) << path;
        ASSERT_EQ(m_engine->StartPlayback(), 1) << path;
        EXPECT_TRUE(Finished(posted + 1)) << path;
        m_engine->StopPlayback();
        // Counted after the stop, so that whatever the stop posts cannot satisfy the wait for the
        // next file.
        posted = m_notify.Count(WM_PLAY_FINISHED);
    }
}

TEST_F(PlaybackTest, FileDeletedWhilePlayingPlaysToAnEnd)
{
    const std::string src = MakeMedia("to_delete_src.mp4", "-f lavfi -i testsrc=s=160x120:r=25:d=1 -f lavfi -i "
                                                           "sine=d=1 -c:v libx264 -c:a aac");
    ASSERT_FALSE(src.empty());
    const std::string path = TestDir() + "/to_delete.mp4";
    // The test deletes this copy and leaves the generated source in place.
    ASSERT_EQ(RunCommand("cp " + ShellQuote(src) + " " + ShellQuote(path)), 0);
    ASSERT_TRUE(m_engine->OpenInput(path));
    UseAudioFile("deleted.raw", true);
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // On a POSIX system removing the name does not take the data from a process that has the file
    // open, so the reader can go on to the end.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_TRUE(Finished(1));
    m_engine->StopPlayback();
}

// No StopPlayback is called: OpenInput itself has to end the run, and the checks directly after it
// require the threads, the device and the final message to be dealt with by the time it returns.
TEST_F(PlaybackTest, OpeningWhilePlayingEndsPlayFirst)
{
    const std::string path = MakeMedia("long_va.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=30 -f lavfi -i "
                                                      "sine=d=30 -c:v mpeg4 -c:a mp2");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(m_engine->OpenInput(path));
    UseAudioFile("reopen.raw", true);
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(m_engine->OpenInput(path));
    EXPECT_FALSE(m_engine->PlayThreadsRecorded());
    EXPECT_FALSE(m_engine->AudioDeviceOpen());
    EXPECT_EQ(m_notify.Count(WM_PLAY_FINISHED), 1) << "the stopped run ends with its message";
    EXPECT_EQ(m_engine->QueuedPlayPackets(), 0) << "the first picture is found without queueing";
}

using PlaybackShutdown = PlaybackTest;

TEST_F(PlaybackShutdown, DestroyingTheEngineWhilePlayingEndsEverything)
{
    const std::string path = MakeMedia("long_va.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=30 -f lavfi -i "
                                                      "sine=d=30 -c:v mpeg4 -c:a mp2");
    ASSERT_FALSE(path.empty());
    // Started before the open, so the 10 s limit covers opening, 300 ms of play and the
    // destructor, yet stays well below the clip's 30 s.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_engine->OpenInput(path));
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Destroys the engine in mid-play without a stop; the destructor has to end the run and clear
    // the global pointer checked next.
    m_engine.reset();
    EXPECT_EQ(g_pEngine, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(PlaybackTest, PicturesFollowTheAudioWhenTimestampsAreInterpolated)
{
    // AVI with MP3: the audio's timestamps are interpolated, so pictures are
    // timed against the decoded audio.
    const std::string path = MakeMedia("synced.avi", "-f lavfi -i testsrc=s=160x120:r=25:d=1 -f lavfi -i sine=d=1.6 "
                                                     "-c:v mpeg4 -c:a libmp3lame");
    ASSERT_FALSE(path.empty());
    const int frames = CountVideoFrames(path);
    ASSERT_TRUE(m_engine->OpenInput(path));
    const std::string sound = UseAudioFile("synced.raw", true);
    // The log and the file watcher both start before playback; started later, they would miss the
    // first pictures and the first bytes written.
    m_engine->PresentationLog().Enable();
    CFileGrowth growth(sound);
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    ASSERT_TRUE(Finished(1));
    const SDL_AudioSpec device = m_engine->AudioDeviceSpec();
    m_engine->StopPlayback();
    growth.Stop();
    EXPECT_EQ(m_engine->PresentedPictures(), frames);

    // Each picture went up when the device had played the sound up to its
    // timestamp: never ahead of the sound written by more than the device
    // still held, and on the median not far behind it.
    const double bytesPerSecond =
        static_cast<double>(device.freq) * device.channels * (SDL_AUDIO_BITSIZE(device.format) / 8);
    ASSERT_GT(bytesPerSecond, 0.0);
    // Picture timestamps count from the file's own start time, while the written sound counts from
    // zero; this offset brings the two together.
    const int64_t startUs = std::llround(std::atof(Probe(path, "format=start_time").c_str()) * 1e6);
    const PacingFigures pacing =
        PacingAgainstAudioFile(m_engine->PresentationLog().Entries(), startUs, growth.Samples(), bytesPerSecond);
    // Two device buffers and one stdio buffer may hold sound not yet visible in the file, plus 10
    // ms of tolerance. With a 4096-byte device buffer, a BUFSIZ of 8192 and 176400 bytes per
    // second that is 92.9 + 10 = 102.9 ms.
    const int64_t aheadAllowedUs = std::llround((2.0 * device.size + BUFSIZ) / bytesPerSecond * 1e6) + 10000;
    // Keeps the two limits below from passing on a handful of pictures: of 25, at least 13 must
    // have been compared.
    EXPECT_GT(pacing.compared, frames / 2);
    EXPECT_LE(pacing.mostAheadUs, aheadAllowedUs);
    if (kMeasuresPace) {
        EXPECT_LT(pacing.medianLateUs, 150000);
    }
}

int main(int argc, char** argv)
{
    // The disk driver lets the tests count what the device was given.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    // The driver is chosen before this call because SDL reads the variable when its audio
    // subsystem starts.
    return RunDisplayTests(argc, argv);
}
