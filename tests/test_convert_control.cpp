// Ending conversions early, one after another, on a full disk and on
// corrupt input.
#include "tests/support/convert_fixture.h"
#include "tests/support/damaged_media.h"
#include "tests/support/display_main.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/media.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
constexpr double kLongSeconds = 20.0;

std::string LongInput()
{
    return MakeMedia("long.mp4", "-f lavfi -i testsrc=s=176x144:r=25:d=20 -f lavfi -i sine=r=44100:d=20 -ac 2 "
                                 "-c:v mpeg4 -q:v 6 -c:a aac");
}

std::string GarbageInTheMiddle()
{
    return WithNoise(MakeMedia("whole_garbage.ts", "-f lavfi -i testsrc=s=176x144:r=25:d=2 -f lavfi -i "
                                                   "sine=d=2 -c:v mpeg4 -c:a mp2"),
                     "garbage.ts", 0.5, 20000);
}

std::string First(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// The picture at `at` seconds of a file's first video stream, as 176x144
// grey levels by the ffmpeg command line; empty on failure.
std::string FirstPictureGray(const std::string& path, double at = 0.0)
{
    std::string out;
    if (RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -map 0:v:0 -vf select='gte(t\\," +
                       std::to_string(at) + ")',scale=176:144 -frames:v 1 -f rawvideo -pix_fmt gray -",
                   &out) != 0)
        return {};
    return out;
}

// Mean absolute difference of two equally sized grey pictures; 255 when
// they cannot be compared.
double MeanDifference(const std::string& a, const std::string& b)
{
    if (a.empty() || a.size() != b.size())
        return 255.0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]));
    return sum / static_cast<double>(a.size());
}

off_t FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Waits until the file has grown past bytes (the conversion is under way).
bool WaitForGrowth(const std::string& path, off_t bytes)
{
    for (int i = 0; i < 2000; ++i) {
        if (FileSize(path) > bytes)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string FirstLineOf(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

class ConvertControl : public ConvertFixture {};
} // namespace

TEST_F(ConvertControl, StopWithoutAConversionDoesNothing)
{
    EXPECT_EQ(m_engine->StopConversion(), 0);
    EXPECT_EQ(m_notify.Count(WM_CONVERT_FINISHED), 0);
}

TEST_F(ConvertControl, StopInTheMiddleGivesACompleteShorterFile)
{
    // The input comes through a FIFO that holds back its second half, so
    // the stop falls in the middle however fast the conversion runs.
    const std::string clip = MakeMedia("long.ts", "-f lavfi -i testsrc=s=176x144:r=25:d=20 -f lavfi -i "
                                                  "sine=r=44100:d=20 -ac 2 -c:v mpeg4 -q:v 6 -c:a aac");
    ASSERT_FALSE(clip.empty());
    std::ifstream in(clip, std::ios::binary);
    std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(data.empty());
    const std::string fifo = NewFifo("long_half.ts");
    ASSERT_FALSE(fifo.empty());
    const size_t half = data.size() / 2;
    CFifoWriter writer(fifo, std::move(data), half);
    Open(fifo, "matroska");
    const std::string out = NewPath("stopped.mkv");
    ASSERT_EQ(Start("mpeg4", "libmp3lame", out), 1);
    // Bounded: only a hang breaks it.
    const auto start = std::chrono::steady_clock::now();
    while (!(writer.Stalled() && writer.Unread() == 0 && m_engine->OutputPositionUs() >= AV_TIME_BASE)) {
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "the conversion never got going";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(m_engine->StopConversion(), 1);
    EXPECT_EQ(m_engine->ConversionStatus(), CRunStatus::Done);
    EXPECT_TRUE(m_notify.WaitFor(WM_CONVERT_FINISHED, 1, 5000));
    EXPECT_FALSE(m_engine->HoldsConversionOutput());
    EXPECT_FALSE(m_engine->HasConversion()) << "the joined run's state stayed behind";

    EXPECT_TRUE(DecodesCleanly(out));
    EXPECT_EQ(Probe(out, "format=nb_streams"), "2");
    const double video = StreamSpan(out, "v:0");
    const double audio = StreamSpan(out, "a:0");
    EXPECT_GT(video, 0.2);
    EXPECT_LT(video, kLongSeconds - 1.0);
    EXPECT_GT(audio, 0.2);
    EXPECT_LT(audio, kLongSeconds - 1.0);
    // The file's own duration (the trailer's) covers what it holds.
    EXPECT_NEAR(std::atof(Probe(out, "format=duration").c_str()), std::max(video, audio), 0.1);
}

TEST_F(ConvertControl, AStopAskedForEndsTheFileWhereTheConversionWas)
{
    // MPEG-4 encodes in runs on two encoders; libx264 holds a look-ahead of
    // many pictures, drained for a short while only.
    struct Job {
        const char* muxer;
        const char* video;
        const char* audio;
        const char* ext;
    };
    for (const Job& job : {Job{"mp4", "mpeg4", "aac", "mp4"}, Job{"matroska", "libx264", "libvorbis", "mkv"}}) {
        SCOPED_TRACE(job.video);
        if (!avcodec_find_encoder_by_name(job.video)) {
            std::printf("%s not in this FFmpeg\n", job.video);
            continue;
        }
        Open(LongInput(), job.muxer);
        const std::string out = NewPath(std::string("stop_asked_") + job.video + "." + job.ext);
        ASSERT_EQ(Start(job.video, job.audio, out), 1);
        for (int i = 0; i < 12000 && m_engine->OutputPositionUs() < AV_TIME_BASE; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(m_engine->RequestConversionStop());
        const double stoppedAt = static_cast<double>(m_engine->OutputPositionUs()) / AV_TIME_BASE;
        EXPECT_FALSE(m_engine->RequestConversionStop()) << "a second stop found the conversion running";
        // The request does not wait: the thread finishes the file and says so.
        EXPECT_EQ(Finish(), CRunStatus::Done);
        EXPECT_EQ(m_engine->Report().Get().reason, CReason::ConvertStopped);

        EXPECT_TRUE(DecodesCleanly(out));
        const double video = StreamSpan(out, "v:0");
        const double audio = StreamSpan(out, "a:0");
        std::printf("written when stopped: %.2f s; the file: video %.2f s, audio %.2f s\n", stoppedAt, video,
                    audio);
        EXPECT_GT(video, 0.0);
        EXPECT_GT(audio, 0.0);
        // What the encoders still held went in; what waited for them did not.
        EXPECT_LT(video, stoppedAt + 1.0);
        EXPECT_LT(audio, stoppedAt + 1.0);
    }
}

TEST_F(ConvertControl, AStopRightAfterTheStartIsNotLost)
{
    Open(LongInput(), "mp4");
    const std::string out = NewPath("stopped_at_once.mp4");
    ASSERT_EQ(Start("mpeg4", "aac", out), 1);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(m_engine->StopConversion(), 1);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_TRUE(m_notify.WaitFor(WM_CONVERT_FINISHED, 1, 5000));
    EXPECT_LT(waited, 5.0); // the whole 20 s conversion takes far longer under the sanitizers
    if (m_engine->ConversionStatus() == CRunStatus::NothingWritten) {
        // Stopped before the first packet: no file is left behind.
        EXPECT_FALSE(FileExists(out));
    } else {
        EXPECT_EQ(m_engine->ConversionStatus(), CRunStatus::Done);
        EXPECT_FALSE(Probe(out, "format=format_name").empty());
        EXPECT_LT(StreamSpan(out, "v:0"), kLongSeconds - 1.0);
    }
}

TEST_F(ConvertControl, AStartWhileAConversionRunsWaitsForItFirst)
{
    Open(LongInput(), "mpegts");
    const std::string first = NewPath("first.ts");
    ASSERT_EQ(Start("mpeg2video", "mp2", first), 1);
    ASSERT_TRUE(WaitForGrowth(first, 20000));
    const std::string second = NewPath("second.ts");
    ASSERT_EQ(Start("mpeg2video", "mp2", second), 1);
    // The first thread had ended, with its message, before the second
    // conversion started.
    EXPECT_EQ(m_notify.Count(WM_CONVERT_FINISHED), 1);
    ASSERT_TRUE(WaitForGrowth(second, 20000));
    EXPECT_EQ(m_engine->StopConversion(), 1);
    EXPECT_TRUE(m_notify.WaitFor(WM_CONVERT_FINISHED, 2, 5000));
    for (const std::string& out : {first, second}) {
        SCOPED_TRACE(out);
        EXPECT_TRUE(DecodesCleanly(out));
        EXPECT_EQ(Probe(out, "format=nb_streams"), "2");
        EXPECT_LT(StreamSpan(out, "v:0"), kLongSeconds - 1.0);
    }
    // The second conversion started again from the input's beginning: its
    // first picture is the input's first (testsrc's pictures all differ),
    // as the ffmpeg command line decodes both, and its timestamps start
    // where the first conversion's did.
    const std::string input = LongInput();
    const double fromStart = MeanDifference(FirstPictureGray(second), FirstPictureGray(input));
    const double fromOneSecond = MeanDifference(FirstPictureGray(second), FirstPictureGray(input, 1.0));
    std::printf("second conversion's first picture: %.2f levels from the input's first, %.2f from its 1 s one\n",
                fromStart, fromOneSecond);
    EXPECT_LT(fromStart, 4.0);
    EXPECT_GT(fromOneSecond, fromStart + 4.0) << "the comparison tells pictures apart";
    EXPECT_NEAR(std::atof(FirstLineOf(Probe(second, "packet=pts_time", "v:0")).c_str()),
                std::atof(FirstLineOf(Probe(first, "packet=pts_time", "v:0")).c_str()), 0.1);
}

TEST_F(ConvertControl, AConversionStartedOverARunningOneIsReportedByItsOwnEnd)
{
    Open(LongInput(), "mpegts");
    const std::string first = NewPath("overrun_first.ts");
    ASSERT_EQ(Start("mpeg2video", "mp2", first), 1);
    ASSERT_TRUE(WaitForGrowth(first, 20000));
    // The second start stops the first, which says it was stopped; the
    // second runs to the input's end and says it finished.
    const std::string second = NewPath("overrun_second.ts");
    ASSERT_EQ(Start("mpeg2video", "mp2", second), 1);
    // The first one's finished message came before the second started.
    m_finishedBefore = m_notify.Count(WM_CONVERT_FINISHED);
    EXPECT_EQ(m_finishedBefore, 1);
    EXPECT_EQ(Finish(), CRunStatus::Done);
    EXPECT_EQ(m_engine->Report().Get().reason, CReason::ConvertFinished);
    EXPECT_NEAR(StreamSpan(second, "v:0"), kLongSeconds, 0.5);
}

TEST_F(ConvertControl, PlayAndConversionNeverRunTogether)
{
    Open(LongInput(), "matroska");
    const std::string out = NewPath("while_playing.mkv");
    ASSERT_EQ(Start("mpeg4", "libmp3lame", out), 1);
    EXPECT_EQ(m_engine->StartPlayback(), 0) << "play mode started while converting";
    EXPECT_FALSE(m_engine->PlayThreadsRecorded());
    ASSERT_TRUE(WaitForGrowth(out, 40000));
    EXPECT_EQ(m_engine->StopConversion(), 1);
    EXPECT_TRUE(DecodesCleanly(out));

    ASSERT_EQ(m_engine->StartPlayback(), 1);
    EXPECT_EQ(Start("mpeg4", "libmp3lame", NewPath("during_play.mkv")), 0) << "converted while playing";
    EXPECT_EQ(m_engine->StopPlayback(), 1);
}

TEST_F(ConvertControl, AFullDiskEndsCleanly)
{
    const std::string dir = TestDir() + "/small_disk";
    mkdir(dir.c_str(), 0755);
    if (geteuid() != 0 || mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    struct Unmount {
        std::string dir;
        ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
    } unmount{dir};

    Open(LongInput(), "avi");
    const std::string out = dir + "/full.avi";
    ASSERT_EQ(Start("mpeg4", "pcm_s16le", out), 1);
    const std::optional<CRunStatus> status = Finish(120000);
    ASSERT_TRUE(status) << "the conversion did not end";
    EXPECT_TRUE(*status == CRunStatus::WriteFailed || *status == CRunStatus::TrailerFailed)
        << static_cast<int>(*status);
    EXPECT_FALSE(m_engine->HoldsConversionOutput());
    EXPECT_FALSE(m_engine->Converting());
    // Its end did not fit: the partial file is not left behind.
    EXPECT_FALSE(FileExists(out));

    // The engine converts again once there is room.
    const std::string again = NewPath("after_full_disk.avi");
    ASSERT_EQ(Start("mpeg4", nullptr, again), 1);
    ASSERT_TRUE(WaitForGrowth(again, 20000));
    EXPECT_EQ(m_engine->StopConversion(), 1);
    EXPECT_TRUE(DecodesCleanly(again));
}

TEST_F(ConvertControl, CorruptInputGivesAValidFileOfWhatWasConverted)
{
    Open(GarbageInTheMiddle(), "mp4");
    const std::string out = NewPath("from_garbage.mp4");
    ASSERT_EQ(Start("mpeg4", "aac", out), 1);
    const std::optional<CRunStatus> status = Finish();
    ASSERT_TRUE(status);
    // The damaged packets are skipped: the run goes on to the end.
    EXPECT_EQ(*status, CRunStatus::Done);
    EXPECT_EQ(Probe(out, "format=nb_streams"), "2");
    EXPECT_NEAR(StreamSpan(out, "v:0"), 2.0, 0.1);
    EXPECT_NEAR(StreamSpan(out, "a:0"), 2.0, 0.1);
    EXPECT_FALSE(Probe(out, "format=duration").empty());
}

TEST_F(ConvertControl, PicturesAreShownTheOutputKeepsTheDuration)
{
    // 1 s at 50 fps into MPEG-2 (25 fps): pictures are shown (never more
    // than were decoded), and the output holds 1 s of 25 fps frames.
    const std::string input = MakeMedia("v50.mkv", "-f lavfi -i testsrc=s=176x144:r=50:d=1 -c:v mpeg4 -q:v 4");
    Open(input, "mpegts");
    const std::string out = NewPath("shown.ts");
    ASSERT_EQ(Start("mpeg2video", nullptr, out), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    EXPECT_GE(m_engine->ConvertShownPictures(), 1);
    EXPECT_LE(m_engine->ConvertShownPictures(),
              std::atoi(First(Probe(input, "stream=nb_read_frames -count_frames", "v:0")).c_str()));
    EXPECT_EQ(First(Probe(out, "stream=nb_read_frames -count_frames", "v:0")), "25");

    // The area holds the last picture, not the black idle picture.
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(m_engine->ReadVideoArea(rgb, w, h));
    ASSERT_EQ(w, kAreaW);
    const SDL_Rect mark = m_engine->WatermarkRect();
    int coloured = 0;
    for (int y = mark.y + mark.h; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            coloured += p[0] > 40 || p[1] > 40 || p[2] > 40;
        }
    EXPECT_GT(coloured, w * (h - mark.y - mark.h) / 2);

    // An audio-only conversion shows nothing.
    Open(MakeMedia("av_short.mp4", "-f lavfi -i testsrc=s=176x144:r=25:d=1 -f lavfi -i sine=d=1 -c:v mpeg4 "
                                   "-c:a aac"),
         "mp4");
    const std::string audioOnly = NewPath("audio_only.mp4");
    ASSERT_EQ(Start(nullptr, "aac", audioOnly), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    EXPECT_EQ(m_engine->ConvertShownPictures(), 0);
}

LUMATRANS_DISPLAY_TEST_MAIN()
