// The picture kept as it is: our copy against the command line's stream
// copy of the same input into the same container (the sound converted
// beside it), packet by packet (framemd5: times, sizes, the packets'
// bytes), and the stream's shape, colours and language as
// ffprobe reads them from the source.
#include "convert/copied_stream.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/copied_packets.h"
#include "tests/support/display_main.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/media.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {
struct CopyCase {
    const char* name;
    const char* file;
    const char* args;
    const char* muxer;
    const char* output;
    const char* audio; // the soundtrack's encoder
    const char* audioCodec; // and its codec, as ffprobe names it
    // ffprobe's fields of the picture's stream that the copy keeps.
    const char* kept;
};

const char kSource[] = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=f=440:d=2 ";

const CopyCase kCases[] = {
    {"H264MkvToMp4", "copy_h264_aac.mkv",
     "-c:v libx264 -pix_fmt yuv420p -bf 2 -vf setsar=4/3 -color_primaries bt709 -color_trc bt709 -colorspace bt709 "
     "-color_range tv -metadata:s:v language=fra -c:a aac",
     "mp4", "h264.mp4", "aac", "aac",
     "stream=codec_name,width,height,sample_aspect_ratio,color_primaries,color_transfer,color_space,color_range:"
     "stream_tags=language"},
    {"Mpeg2TsToMatroska", "copy_mpeg2_mp2.ts", "-c:v mpeg2video -vf setsar=16/15 -c:a mp2 -metadata:s:v language=deu",
     "matroska", "mpeg2.mkv", "libvorbis", "vorbis", "stream=codec_name,width,height,sample_aspect_ratio:stream_tags=language"},
    {"H264Mp4ToMov", "copy_h264.mp4", "-c:v libx264 -pix_fmt yuv420p -vf setsar=2/3 -c:a aac", "mov", "h264.mov",
     "aac", "aac", "stream=codec_name,width,height,sample_aspect_ratio"},
};

class ConvertCopy : public ConvertFixture, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(ConvertCopy, PacketsAndStreamAsTheSource)
{
    const CopyCase& c = GetParam();
    const std::string src = MakeMedia(c.file, std::string(kSource) + c.args);
    Open(src, c.muxer);
    const std::string out = NewPath(c.output);
    ASSERT_EQ(Start(kCopyEncoderName, c.audio, out), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    // The command line's copy of the picture, the sound converted beside it
    // into the same container, read as ours is read.
    const std::string ref = NewPath(std::string("reference_") + c.output);
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(src) + " -map 0:v:0 -map 0:a:0 -c:v copy -c:a " +
                         c.audio + " -f " + c.muxer + " " + ShellQuote(ref)),
              0);
    ExpectSamePackets(out, ref);
    const std::string want = PictureFields(src, c.kept);
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(PictureFields(out, c.kept), want);
    // The sound is converted beside it.
    EXPECT_EQ(Probe(out, "stream=codec_name", "a:0"), c.audioCodec);
    EXPECT_TRUE(DecodesCleanly(out));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertCopy, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

namespace {
using ConvertCopyStop = ConvertFixture;

// The input comes through a FIFO that holds back its second half, so the
// stop falls in the middle of the copy however fast it runs.
TEST_F(ConvertCopyStop, StopInTheMiddleLeavesAPlayableFile)
{
    const std::string clip = MakeMedia("copy_long.ts", "-f lavfi -i testsrc2=s=176x144:r=25:d=20 -f lavfi -i "
                                                       "sine=r=44100:d=20 -c:v libx264 -g 25 -c:a aac");
    ASSERT_FALSE(clip.empty());
    std::ifstream in(clip, std::ios::binary);
    std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(data.empty());
    const std::string fifo = NewFifo("copy_long_half.ts");
    ASSERT_FALSE(fifo.empty());
    const size_t half = data.size() / 2;
    CFifoWriter writer(fifo, std::move(data), half);
    Open(fifo, "mp4");
    const std::string out = NewPath("copy_stopped.mp4");
    ASSERT_EQ(Start(kCopyEncoderName, "aac", out), 1);
    const auto start = std::chrono::steady_clock::now();
    while (!(writer.Stalled() && writer.Unread() == 0 && m_engine->OutputPositionUs() >= AV_TIME_BASE)) {
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "the copy never got going";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(m_engine->StopConversion(), 1);
    EXPECT_EQ(m_engine->ConversionStatus(), CRunStatus::Done);
    // Every packet reads back and decodes, the file's index (the trailer's)
    // lists them all; the file holds part of the input.
    EXPECT_TRUE(DecodesCleanly(out));
    const std::vector<ListedPacket> packets = VideoPackets(out);
    EXPECT_GT(packets.size(), 25u);
    EXPECT_LT(packets.size(), 450u);
    EXPECT_EQ(Probe(out, "stream=nb_frames", "v:0"), std::to_string(packets.size()));
}
} // namespace

LUMATRANS_DISPLAY_TEST_MAIN()
