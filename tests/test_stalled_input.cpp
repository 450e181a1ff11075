// Stops never wait on I/O: an input that is a FIFO whose writer never comes
// or stalls mid-stream can be opened (or refused) in bounded time, and a play
// run, a conversion and the engine itself end promptly while the reader sits
// on it, leaving no thread behind. A hang is the fault: the bounds are
// generous and the measured times are printed.
#include "engine/media_engine.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/display_main.h"
#include "tests/support/engine_area.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/media.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kAreaW = 320;
constexpr int kAreaH = 240;
// Only a hang breaks these.
constexpr double kStopBoundS = 5.0;
// The open gives up after 5 s without data; a hang is far beyond this.
constexpr double kOpenBoundS = 15.0;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int ThreadCount()
{
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            n += entry->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

// A thread that has just been joined can still be listed in /proc/self/task
// for a moment while the kernel reaps it, so the count is given a short time
// to come down; a thread really left behind keeps it up.
int ThreadCountSettledTo(int limit)
{
    const auto start = Clock::now();
    int n = ThreadCount();
    while (n > limit && SecondsSince(start) < 2.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = ThreadCount();
    }
    return n;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 10 s MPEG-TS clip (streamable, so a FIFO can carry it).
std::string TenSecondClip()
{
    return MakeMedia("ten.ts", "-f lavfi -i testsrc=s=160x120:r=25:d=10 -f lavfi -i sine=d=10 -c:v mpeg2video "
                               "-c:a mp2");
}

// Waits until the writer has handed over all it will before its stall, the
// reader has taken all of it out of the FIFO and ready() holds (what the run
// shows or writes of the data before the stall). Bounded: only a hang
// breaks it.
bool WaitForStall(const CFifoWriter& writer, const std::function<bool()>& ready)
{
    const auto start = Clock::now();
    while (!(writer.Stalled() && writer.Unread() == 0 && ready())) {
        if (SecondsSince(start) > 60.0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The threads are counted before the engine exists; the tests destroy it
// mid-run.
class StalledInput : public EngineWithArea<::testing::Test, kAreaW, kAreaH> {
protected:
    void SetUp() override
    {
        m_clip = TenSecondClip();
        ASSERT_FALSE(m_clip.empty());
        m_threadsBefore = ThreadCount();
        EngineWithArea::SetUp();
    }
    // A FIFO carrying the first share of the clip, then stalling.
    std::unique_ptr<CFifoWriter> StallingFifo(const std::string& name, double share)
    {
        const std::string fifo = NewFifo(name);
        if (fifo.empty())
            return nullptr;
        m_fifo = fifo;
        std::string data = ReadAll(m_clip);
        const auto stallAt = static_cast<size_t>(static_cast<double>(data.size()) * share);
        return std::make_unique<CFifoWriter>(fifo, std::move(data), stallAt);
    }

    std::string m_clip;
    std::string m_fifo;
    int m_threadsBefore = 0;
};
} // namespace

TEST_F(StalledInput, OpenOfAFifoThatNoOneWritesGivesUp)
{
    const std::string fifo = NewFifo("nobody.ts");
    ASSERT_FALSE(fifo.empty());
    const auto start = Clock::now();
    EXPECT_FALSE(m_engine->OpenInput(fifo));
    const double took = SecondsSince(start);
    std::printf("open of a FIFO without a writer refused after %.2f s\n", took);
    EXPECT_LT(took, kOpenBoundS);
    EXPECT_EQ(m_engine->InputFormat(), nullptr);
    EXPECT_FALSE(m_engine->HasStreamInput());
    EXPECT_EQ(m_engine->Report().Get().reason, CReason::OpenCannotRead);
    // A start finds nothing to play.
    EXPECT_EQ(m_engine->StartPlayback(), 0);
}

TEST_F(StalledInput, OpenOfAFifoThatStallsBeforeAnyPictureGivesUp)
{
    // A few bytes: not even the stream's description.
    auto writer = StallingFifo("early_stall.ts", 0.002);
    ASSERT_TRUE(writer);
    const auto start = Clock::now();
    EXPECT_FALSE(m_engine->OpenInput(m_fifo));
    const double took = SecondsSince(start);
    std::printf("open of a FIFO stalled after %zu bytes refused after %.2f s\n", writer->Written(), took);
    EXPECT_LT(took, kOpenBoundS);
    EXPECT_EQ(m_engine->InputFormat(), nullptr);
}

TEST_F(StalledInput, PlayFromAFifoThatStallsStopsPromptly)
{
    auto writer = StallingFifo("play_stall.ts", 0.3);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(m_engine->OpenInput(m_fifo));
    setenv("SDL_DISKAUDIOFILE", (TestDir() + "/play_stall.raw").c_str(), 1);
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    // The pictures before the stall are shown.
    ASSERT_TRUE(WaitForStall(*writer, [this] { return m_engine->PresentedPictures() > 0; }));
    // The run is stuck on the input, not over: no finished message yet.
    EXPECT_EQ(m_notify.Count(WM_PLAY_FINISHED), 0);

    const auto start = Clock::now();
    m_engine->StopPlayback();
    const double took = SecondsSince(start);
    std::printf("play from a FIFO stalled after %zu bytes: %d pictures shown, stop took %.3f s\n",
                writer->Written(), m_engine->PresentedPictures(), took);
    EXPECT_LT(took, kStopBoundS);
    EXPECT_FALSE(m_engine->PlayThreadsRecorded());
    EXPECT_FALSE(m_engine->AudioDeviceOpen());
    EXPECT_EQ(m_notify.Count(WM_PLAY_FINISHED), 1);

    const auto exitStart = Clock::now();
    m_engine.reset();
    std::printf("engine gone after %.3f s\n", SecondsSince(exitStart));
    writer.reset();
    EXPECT_LE(ThreadCountSettledTo(m_threadsBefore), m_threadsBefore) << "a thread was left behind";
}

TEST_F(StalledInput, EngineGoesPromptlyWhilePlayIsStalled)
{
    auto writer = StallingFifo("exit_stall.ts", 0.3);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(m_engine->OpenInput(m_fifo));
    setenv("SDL_DISKAUDIOFILE", (TestDir() + "/exit_stall.raw").c_str(), 1);
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    ASSERT_TRUE(WaitForStall(*writer, [this] { return m_engine->PresentedPictures() > 0; }));

    const auto start = Clock::now();
    m_engine.reset();
    const double took = SecondsSince(start);
    std::printf("engine with a play stalled on a FIFO gone after %.3f s\n", took);
    EXPECT_LT(took, kStopBoundS);
    writer.reset();
    EXPECT_LE(ThreadCountSettledTo(m_threadsBefore), m_threadsBefore) << "a thread was left behind";
}

TEST_F(StalledInput, FifoWrittenToItsEndPlaysToItsEnd)
{
    // The counterpart: a writer that goes on after a pause and closes
    // ends the run by itself, with its one message.
    auto writer = StallingFifo("whole.ts", 0.3);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(m_engine->OpenInput(m_fifo));
    setenv("SDL_DISKAUDIOFILE", (TestDir() + "/whole.raw").c_str(), 1);
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    ASSERT_TRUE(WaitForStall(*writer, [this] { return m_engine->PresentedPictures() > 0; }));
    writer->Finish();
    EXPECT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 1, 60000));
    m_engine->StopPlayback();
    // The pictures the open read to find the first one were kept for the
    // run: every picture of the clip is shown.
    std::printf("FIFO played to its end: %d pictures\n", m_engine->PresentedPictures());
    EXPECT_EQ(m_engine->PresentedPictures(), CliDecodedPictures(m_clip));
    // The FIFO cannot give its data again: a second run is refused, saying
    // why.
    EXPECT_EQ(m_engine->StartPlayback(), 0);
    EXPECT_EQ(m_engine->Report().Get().reason, CReason::StartInputUsedUp);
}

TEST_F(StalledInput, FifoWhoseFirstPacketsGiveNoPictureOpensAndPlaysEveryPicture)
{
    // The sound starts half a second before the pictures, and B-frames hold
    // the first picture back: the open reads on, keeping every packet, until
    // a picture comes out.
    const std::string clip = MakeMedia("bframes.ts", "-f lavfi -i sine=d=2.5 -itsoffset 0.5 -f lavfi -i "
                                                     "testsrc=s=160x120:r=25:d=2 -c:v mpeg4 -bf 2 -g 12 -c:a mp2");
    ASSERT_FALSE(clip.empty());
    const std::string fifo = NewFifo("bframes_fifo.ts");
    ASSERT_FALSE(fifo.empty());
    std::string data = ReadAll(clip);
    const size_t size = data.size();
    CFifoWriter writer(fifo, std::move(data), size);
    ASSERT_TRUE(m_engine->OpenInput(fifo));
    setenv("SDL_DISKAUDIOFILE", (TestDir() + "/bframes.raw").c_str(), 1);
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    writer.Finish();
    EXPECT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 1, 60000));
    m_engine->StopPlayback();
    EXPECT_EQ(m_engine->PresentedPictures(), CliDecodedPictures(clip));
}

namespace {
class StalledConversion : public ConvertFixture {};
} // namespace

TEST_F(StalledConversion, ConversionFromAFifoThatStallsStopsAndKeepsItsFile)
{
    const std::string clip = TenSecondClip();
    ASSERT_FALSE(clip.empty());
    const std::string fifo = NewFifo("convert_stall.ts");
    ASSERT_FALSE(fifo.empty());
    std::string data = ReadAll(clip);
    const auto stallAt = data.size() * 3 / 10;
    CFifoWriter writer(fifo, std::move(data), stallAt);
    Open(fifo, "matroska");
    const std::string out = NewPath("from_fifo.mkv");
    // The picture alone: the output's position is then the picture's own,
    // where with sound beside it the sound could lead by seconds.
    ASSERT_EQ(Start("mpeg4", nullptr, out), 1) << static_cast<int>(m_engine->Report().Get().reason) << " "
                                               << m_engine->Report().Get().ffmpegText;
    // Pictures written beyond the first second: the stop has something to keep.
    ASSERT_TRUE(WaitForStall(writer, [this] { return m_engine->OutputPositionUs() >= AV_TIME_BASE; }));

    const auto start = Clock::now();
    m_engine->StopConversion();
    const double took = SecondsSince(start);
    std::printf("conversion from a FIFO stalled after %zu bytes: stop took %.3f s\n", writer.Written(), took);
    EXPECT_LT(took, kStopBoundS);
    EXPECT_EQ(m_engine->ConversionStatus(), CRunStatus::Done) << "a stop is no failure";
    EXPECT_EQ(m_engine->Report().Get().reason, CReason::ConvertStopped);
    // What came before the stall is in a file ffprobe reads.
    ASSERT_TRUE(FileExists(out));
    EXPECT_TRUE(DecodesCleanly(out));
    EXPECT_GT(StreamSpan(out, "v:0"), 0.5);
}

TEST_F(StalledConversion, ConversionFromAFifoHasEveryPictureAndASecondOneIsRefused)
{
    const std::string clip = TenSecondClip();
    ASSERT_FALSE(clip.empty());
    const std::string fifo = NewFifo("convert_whole.ts");
    ASSERT_FALSE(fifo.empty());
    std::string data = ReadAll(clip);
    const size_t size = data.size();
    CFifoWriter writer(fifo, std::move(data), size);
    writer.Finish();
    Open(fifo, "matroska");
    const std::string out = NewPath("whole_from_fifo.mkv");
    ASSERT_EQ(Start("mpeg4", nullptr, out), 1) << static_cast<int>(m_engine->Report().Get().reason) << " "
                                               << m_engine->Report().Get().ffmpegText;
    EXPECT_EQ(Finish(), CRunStatus::Done);
    EXPECT_TRUE(DecodesCleanly(out));
    EXPECT_EQ(CliDecodedPictures(out), CliDecodedPictures(clip));

    const std::string again = NewPath("again_from_fifo.mkv");
    EXPECT_EQ(Start("mpeg4", nullptr, again), 0);
    EXPECT_EQ(m_engine->Report().Get().reason, CReason::StartInputUsedUp);
    EXPECT_FALSE(FileExists(again));
}

int main(int argc, char** argv)
{
    // A writer whose reader has gone gets EPIPE, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    return RunDisplayTests(argc, argv);
}
