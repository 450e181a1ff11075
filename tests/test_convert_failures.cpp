// Conversions that cannot go as planned leave a valid file or none, and say
// which: video that does not decode becomes black for the sound's length; a
// full disk leaves no partial file behind; a file kept after a failure
// reads back, as far as the report says.
#include "convert/output_readback.h"
#include "engine/media_engine.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/display_main.h"
#include "tests/support/media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 3 s of MPEG-4 pictures and sound in AVI, the video's header rewritten to
// say raw BGR pictures: the file opens (the picture's format is known), but
// no packet is a whole picture, so none decodes (the ffmpeg command line
// gets none either).
std::string UndecodableVideo()
{
    std::string bytes = ReadAll(MakeMedia("mislabelled_src.avi", "-f lavfi -i testsrc=s=160x120:r=25:d=3 -f lavfi "
                                                                 "-i sine=d=3 -c:v mpeg4 -c:a mp2"));
    const size_t header = bytes.find("vids");
    const size_t strf = bytes.find("strf", header);
    if (header == std::string::npos || strf == std::string::npos)
        return {};
    bytes.replace(header + 4, 4, std::string(4, '\0')); // handler
    bytes.replace(strf + 22, 2, std::string("\x18\0", 2)); // 24 bits a pixel
    bytes.replace(strf + 24, 4, std::string(4, '\0'));      // no compression
    const std::string path = TestDir() + "/mislabelled.avi";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The brightest luma of any picture of the file's first video stream, by
// the ffmpeg command line; -1 when it cannot tell.
int BrightestLuma(const std::string& path)
{
    std::string out;
    if (RunCommand("ffprobe -v error -f lavfi -i " + ShellQuote("movie=" + path + ",signalstats") +
                       " -show_entries frame_tags=lavfi.signalstats.YMAX -of csv=p=0",
                   &out) != 0 ||
        out.empty())
        return -1;
    int brightest = 0;
    for (size_t line = 0; line < out.size(); line = out.find('\n', line) + 1) {
        brightest = std::max(brightest, std::atoi(out.c_str() + line));
        if (out.find('\n', line) == std::string::npos)
            break;
    }
    return brightest;
}

struct Target {
    const char* name;
    const char* muxer;
    const char* video;
    const char* audio;
    const char* ext;
};

const Target kNoPictureTargets[] = {
    {"Matroska", "matroska", "mpeg4", "mp2", "mkv"},
    {"Mp4", "mp4", "mpeg4", "aac", "mp4"},
    {"Avi", "avi", "mpeg4", "mp2", "avi"},
};

class NoPicture : public ConvertFixture, public ::testing::WithParamInterface<Target> {};
} // namespace

TEST_P(NoPicture, VideoThatDoesNotDecodeIsBlackForTheSoundsLength)
{
    const std::string input = UndecodableVideo();
    ASSERT_FALSE(input.empty());
    ASSERT_LE(CliDecodedPictures(input), 0) << "the fixture's video decodes after all";
    Open(input, GetParam().muxer);
    const std::string out = NewPath(std::string("no_picture.") + GetParam().ext);
    ASSERT_EQ(Start(GetParam().video, GetParam().audio, out), 1);
    EXPECT_EQ(Finish(), CRunStatus::Done);
    EXPECT_EQ(m_engine->Report().Get().reason, CReason::ConvertFinishedNoPicture);
    ASSERT_TRUE(FileExists(out));
    EXPECT_TRUE(DecodesCleanly(out));
    // A video track a reader takes, as long as the sound, and black.
    const double audio = StreamSpan(out, "a:0");
    EXPECT_NEAR(audio, 3.0, 0.1);
    EXPECT_NEAR(StreamSpan(out, "v:0"), audio, 0.1);
    EXPECT_GT(CliDecodedPictures(out), 50);
    const int luma = BrightestLuma(out);
    EXPECT_GE(luma, 0);
    EXPECT_LE(luma, 20) << "not black";
}

INSTANTIATE_TEST_SUITE_P(Targets, NoPicture, ::testing::ValuesIn(kNoPictureTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return info.param.name; });

namespace {
// A tmpfs of its own, far smaller than the conversion's output; unmounted
// at the end.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& name) : m_dir(TestDir() + "/" + name)
    {
        mkdir(m_dir.c_str(), 0755);
        if (geteuid() != 0)
            m_why = "needs root";
        else if (mount("tmpfs", m_dir.c_str(), "tmpfs", 0, "size=512k") != 0)
            m_why = std::strerror(errno);
        else
            m_bMounted = true;
    }
    ~SmallDisk()
    {
        if (m_bMounted)
            umount2(m_dir.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_bMounted; }
    const std::string& Why() const { return m_why; }
    const std::string& Dir() const { return m_dir; }
    // Takes every free byte.
    bool FillUp()
    {
        const int fd = open((m_dir + "/ballast").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const std::vector<char> block(4096, 'x');
        ssize_t written = 0;
        while ((written = write(fd, block.data(), block.size())) > 0) {
        }
        const bool full = written < 0 && errno == ENOSPC;
        close(fd);
        return full;
    }

private:
    std::string m_dir;
    std::string m_why;
    bool m_bMounted = false;
};
} // namespace

namespace {
struct DiskCase {
    const char* name;
    Target target;
    bool fullFromTheStart;
};

// PCM sound makes each output far bigger than the disk.
const DiskCase kDiskCases[] = {
    {"MovMidway", {"", "mov", "mpeg4", "pcm_s16le", "mov"}, false},
    {"MatroskaMidway", {"", "matroska", "mpeg4", "pcm_s16le", "mkv"}, false},
    {"AviMidway", {"", "avi", "mpeg4", "pcm_s16le", "avi"}, false},
    {"MatroskaFromTheStart", {"", "matroska", "mpeg4", "pcm_s16le", "mkv"}, true},
    {"Mp4FromTheStart", {"", "mp4", "mpeg4", "aac", "mp4"}, true},
};

class FullDisk : public ConvertFixture, public ::testing::WithParamInterface<DiskCase> {};
} // namespace

TEST_P(FullDisk, LeavesNoPartialFileAndSaysSo)
{
    const DiskCase& c = GetParam();
    SmallDisk disk(std::string("disk_") + c.name);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.Why();
    const std::string input = MakeMedia("for_disk.avi", "-f lavfi -i testsrc=size=160x120:rate=10:duration=20 "
                                                        "-f lavfi -i sine=duration=20 -c:v mpeg4 -q:v 31 "
                                                        "-c:a mp2 -b:a 32k");
    Open(input, c.target.muxer);
    if (c.fullFromTheStart) {
        ASSERT_TRUE(disk.FillUp());
    }
    const std::string out = disk.Dir() + "/out." + c.target.ext;
    if (Start(c.target.video, c.target.audio, out) == 1) {
        const std::optional<CRunStatus> status = Finish();
        ASSERT_TRUE(status) << "the conversion did not end";
        EXPECT_NE(*status, CRunStatus::Done);
        const CEngineReport r = m_engine->Report().Get();
        EXPECT_EQ(r.reason, CReason::ConvertDiskFull);
        EXPECT_EQ(r.output, COutputLeft::Removed);
    } else {
        // The header did not fit either: the start was refused.
        std::printf("[ note ] %s: the start was refused\n", c.name);
    }
    EXPECT_FALSE(FileExists(out)) << "a partial file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDisk, ::testing::ValuesIn(kDiskCases),
                         [](const ::testing::TestParamInfo<DiskCase>& info) { return info.param.name; });

namespace {
// RealVideo 2 into rm from a 1080p source whose pictures turn to strong
// noise at `calmSeconds`: even at its coarsest quantiser a noisy picture is
// larger than the 64 KiB packet the muxer takes (the ffmpeg command line
// fails the same way on an intra one), so the run fails there, with the
// sound written up to about that moment.
struct LateCase {
    const char* name;
    double calmSeconds;
    bool kept; // a picture and a second of sound were written before
};

const LateCase kLateCases[] = {
    {"AtTheFirstPicture", 0.0, false},
    {"AfterOneAndAHalfSeconds", 1.5, true},
};

class FailedRun : public ConvertFixture, public ::testing::WithParamInterface<LateCase> {};

// The 1080p source: calm pictures, strong noise from calmSeconds on, 0.2 s
// of it; a tone all along.
std::string NoisyInput(double calmSeconds)
{
    const double seconds = calmSeconds + 0.2;
    char name[64], args[512];
    std::snprintf(name, sizeof name, "noisy_after_%g.mkv", calmSeconds);
    std::snprintf(args, sizeof args,
                  "-f lavfi -i 'testsrc2=s=1920x1080:r=25:d=%g,format=yuv420p,noise=alls=100:allf=t+u:enable=gte(t\\,%g)' "
                  "-f lavfi -i sine=r=48000:d=%g -ac 2 -c:v ffv1 -c:a aac",
                  seconds, calmSeconds, seconds);
    return MakeMedia(name, args);
}
} // namespace

TEST_P(FailedRun, LeavesNoFileThatPretends)
{
    const LateCase& c = GetParam();
    const std::string input = NoisyInput(c.calmSeconds);
    ASSERT_FALSE(input.empty());
    if (c.calmSeconds == 0.0) {
        EXPECT_NE(RunCommand("ffmpeg -v error -y -i " + ShellQuote(input) + " -c:v rv20 -q:v 31 -g 1 -c:a ac3 -f rm " +
                             ShellQuote(TestDir() + "/cli_first.rm") + " 2>&1"),
                  0)
            << "the command line converts the noise";
    }
    Open(input, "rm");
    const std::string out = NewPath(std::string("failed_") + c.name + ".rm");
    ASSERT_EQ(Start("rv20", "ac3", out), 1);
    const std::optional<CRunStatus> status = Finish();
    ASSERT_TRUE(status);
    EXPECT_NE(*status, CRunStatus::Done);
    const CEngineReport r = m_engine->Report().Get();
    // The dialog's line says why, in FFmpeg's words.
    EXPECT_EQ(r.reason, CReason::ConvertError);
    EXPECT_NE(r.ffmpegText.find("64 kB"), std::string::npos) << r.ffmpegText;
    if (!c.kept) {
        EXPECT_EQ(r.output, COutputLeft::Removed);
        EXPECT_FALSE(FileExists(out)) << "a file of sound alone, or of nothing, was left: "
                                      << Probe(out, "format=duration") << " s by its header";
        return;
    }
    EXPECT_EQ(r.output, COutputLeft::Kept);
    ASSERT_TRUE(FileExists(out));
    EXPECT_TRUE(DecodesCleanly(out));
    // Its header's length is the length of what it holds: the calm part.
    const double header = std::atof(Probe(out, "format=duration").c_str());
    const double held = std::max(StreamSpan(out, "v:0"), StreamSpan(out, "a:0"));
    EXPECT_NEAR(held, c.calmSeconds, 0.3);
    EXPECT_NEAR(header, held, 0.1) << "the header says " << header << " s";
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedRun, ::testing::ValuesIn(kLateCases),
                         [](const ::testing::TestParamInfo<LateCase>& info) { return info.param.name; });

TEST(ReadBack, AFinishedFileReadsToItsEndACutOneNot)
{
    // The end read back is the file's length as ffprobe gives it.
    const std::string good = MakeMedia("read_back.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=2 -f lavfi -i "
                                                        "sine=d=2 -c:v mpeg4 -c:a mp2");
    ASSERT_FALSE(good.empty());
    const double duration = std::atof(Probe(good, "format=duration").c_str());
    EXPECT_NEAR(static_cast<double>(ReadBackEndUs(good)) / 1e6, duration, 0.03);
    // An MP4 whose index was never written, nothing, no file at all.
    const std::string noIndex = CutShort(MakeMedia("read_back.mp4", "-f lavfi -i testsrc=s=160x120:r=25:d=2 -c:v "
                                                                    "mpeg4"),
                                         "no_index.mp4", 0.9);
    ASSERT_FALSE(noIndex.empty());
    EXPECT_EQ(ReadBackEndUs(noIndex), -1);
    const std::string empty = TestDir() + "/empty.mkv";
    std::ofstream(empty).close();
    EXPECT_EQ(ReadBackEndUs(empty), -1);
    EXPECT_EQ(ReadBackEndUs(TestDir() + "/missing.mkv"), -1);
}

TEST(ReadBack, AHeaderThatClaimsAnotherLengthIsNoFinishedFile)
{
    // A Matroska file cut short: its header gives the whole length, its
    // packets end about half-way (and read to an end without an error).
    const std::string whole = MakeMedia("read_back_long.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=6 -f lavfi -i "
                                                              "sine=d=6 -c:v mpeg4 -c:a mp2");
    const std::string cut = CutShort(whole, "read_back_cut.mkv", 0.5);
    ASSERT_FALSE(cut.empty());
    const double header = std::atof(Probe(cut, "format=duration").c_str());
    const int64_t end = ReadBackEndUs(cut);
    ASSERT_GE(end, 0) << "its packets do not read back";
    ASSERT_GT(header - static_cast<double>(end) / 1e6, 2.0) << "the header tells its length after all";
    EXPECT_EQ(ReadBackEndUs(cut, true), -1);
    // A finished file's header is true.
    EXPECT_NEAR(static_cast<double>(ReadBackEndUs(whole, true)) / 1e6, header, 0.1);
}

LUMATRANS_DISPLAY_TEST_MAIN()
