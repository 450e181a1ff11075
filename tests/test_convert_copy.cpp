// Streams kept as they are: our copy against the command line's stream
// copy of the same input into the same container, packet by packet
// (framemd5: times, sizes, the packets' bytes). The picture copied with
// the sound converted beside it, its shape, colours and language as
// ffprobe reads them from the source; the sound copied beside a copied, a
// converted or no picture, with its names and marks, and a soundtrack the
// container cannot take as it is converted with the container's first
// audio encoder; a Copy choice for a FIFO, which cannot be tried.
#include "convert/copied_stream.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/copied_packets.h"
#include "tests/support/display_main.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/media.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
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

namespace {
// The sound's Copy entry beside a copied picture, a converted one (the
// container's first video encoder) and none.
struct SoundCopyCase {
    const char* name;
    const char* file;
    const char* args; // ffmpeg's arguments that make the input
    const char* muxer;
    const char* output;
    // The picture's choice: kCopyEncoderName, "" for the container's first
    // video encoder, null for no picture.
    const char* video;
    // ffprobe's fields of the soundtrack that the copy keeps.
    const char* kept;
    // The command line's options for the muxer, where they differ from the
    // muxer's own defaults that a conversion keeps.
    const char* cliMuxer = "";
};

const char kPicture[] = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 ";
const char kSound[] = "-f lavfi -i sine=f=440:d=2 ";
const char kSoundFields[] = "stream=codec_name,sample_rate,channels:stream_tags=language";

const SoundCopyCase kSoundCases[] = {
    {"BothCopiedMkvToMp4", "sound_copy_h264_aac.mkv", "-c:v libx264 -pix_fmt yuv420p -c:a aac -metadata:s:a language=fra",
     "mp4", "sound_both.mp4", kCopyEncoderName, kSoundFields},
    {"BesideConvertedPictureTsToMatroska", "sound_copy_mpeg2_mp2.ts", "-c:v mpeg2video -c:a mp2 -metadata:s:a language=deu",
     "matroska", "sound_beside.mkv", "", kSoundFields},
    {"NoVideoEncoderMkvToMatroska", "sound_copy_ac3.mkv",
     "-c:v libx264 -pix_fmt yuv420p -c:a ac3 -metadata:s:a language=ita -metadata:s:a title=Kommentar", "matroska",
     "sound_no_video.mkv", nullptr, "stream=codec_name,sample_rate,channels:stream_tags=language,title"},
    // The command line gathers sound frames into packets of up to 0.7 s in
    // a transport stream, whose frames then read back with times worked
    // out from the first one's.
    {"SoundOnlyM4aToMpegts", "sound_copy_only.m4a", "-c:a aac -metadata:s:a language=spa", "mpegts", "sound_only.ts",
     nullptr, kSoundFields, "-muxdelay 0"},
};

double StartTime(const std::string& path, const std::string& stream)
{
    return std::atof(StreamFields(path, "stream=start_time", stream).c_str());
}

class ConvertSoundCopy : public ConvertFixture, public ::testing::WithParamInterface<SoundCopyCase> {};

TEST_P(ConvertSoundCopy, PacketsAsTheCommandLinesCopy)
{
    const SoundCopyCase& c = GetParam();
    const bool picture = std::string(c.args).find("-c:v") != std::string::npos;
    const std::string src = MakeMedia(c.file, (picture ? std::string(kPicture) : std::string()) + kSound + c.args);
    Open(src, c.muxer);
    std::string video, audio;
    DefaultEncoders(video, audio);
    const bool copyVideo = c.video && std::string(c.video) == kCopyEncoderName;
    const std::string videoChoice = c.video && !copyVideo ? video : c.video ? c.video : "";
    const std::string out = NewPath(c.output);
    ASSERT_EQ(Start(c.video ? videoChoice.c_str() : nullptr, kCopyEncoderName, out), 1)
        << static_cast<int>(m_engine->Report().Get().reason);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    // The command line's copy of the sound, the picture going as ours does.
    std::string cli = "ffmpeg -nostdin -v error -i " + ShellQuote(src);
    if (c.video)
        cli += " -map 0:v:0 -c:v " + (copyVideo ? std::string("copy") : video);
    const std::string ref = NewPath(std::string("reference_") + c.output);
    ASSERT_EQ(RunCommand(cli + " -map 0:a:0 -c:a copy " + c.cliMuxer + " -f " + c.muxer + " " + ShellQuote(ref)), 0);
    ExpectSamePackets(out, ref, "0:a:0", "0:a:0");
    if (copyVideo)
        ExpectSamePackets(out, ref);
    const std::string want = StreamFields(ref, c.kept, "a:0");
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(StreamFields(out, c.kept, "a:0"), want);
    EXPECT_EQ(StreamFields(out, "stream=disposition_default", "a:0"), StreamFields(ref, "stream=disposition_default", "a:0"));
    if (c.video && !copyVideo) {
        // The sound stands where the command line puts it against the
        // converted picture, within one of its frames.
        EXPECT_NEAR(StartTime(out, "a:0") - StartTime(out, "v:0"), StartTime(ref, "a:0") - StartTime(ref, "v:0"),
                    LongestPacket(src, "a:0"));
    }
    if (!c.video) {
        EXPECT_EQ(Probe(out, "stream=index", "v"), "");
    }
    EXPECT_TRUE(m_engine->Report().Get().audioConverted.empty());
    EXPECT_TRUE(DecodesCleanly(out));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertSoundCopy, ::testing::ValuesIn(kSoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The codec an encoder makes, as ffprobe names it.
std::string CodecOf(const std::string& encoder)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    return codec ? avcodec_get_name(codec->id) : "";
}

using ConvertSoundCopyTracks = ConvertFixture;

// AAC goes into mp4 as it is, WMA 2 does not (as the command line's copy
// finds): the first is copied, the second converted with mp4's first
// audio encoder, each with its language and mark, and the report says
// which track was converted to what.
TEST_F(ConvertSoundCopyTracks, ATrackTheContainerRefusesIsConvertedTheOtherCopied)
{
    const std::string src = MakeMedia(
        "sound_copy_two.mkv", std::string(kPicture) + kSound +
                                  "-f lavfi -i sine=f=660:r=22050:d=2 -map 0 -map 1 -map 2 -c:v libx264 -pix_fmt yuv420p "
                                  "-c:a:0 aac -c:a:1 wmav2 -metadata:s:a:0 language=fra -metadata:s:a:1 language=deu "
                                  "-disposition:a:0 default -disposition:a:1 0");
    ASSERT_FALSE(src.empty());
    // The command line copies the AAC track into mp4, and not the WMA 2 one.
    const auto copies = [&src, this](const char* track) {
        const std::string probe = NewPath("sound_copy_probe.mp4");
        return RunCommand("ffmpeg -nostdin -v quiet -i " + ShellQuote(src) + " -map " + track + " -c copy -f mp4 " +
                          ShellQuote(probe)) == 0;
    };
    ASSERT_TRUE(copies("0:a:0"));
    ASSERT_FALSE(copies("0:a:1"));
    Open(src, "mp4");
    std::string video, audio;
    DefaultEncoders(video, audio);
    ASSERT_FALSE(audio.empty());
    const std::string out = NewPath("sound_two.mp4");
    ASSERT_EQ(Start(kCopyEncoderName, kCopyEncoderName, out), 1) << static_cast<int>(m_engine->Report().Get().reason);
    ASSERT_EQ(Finish(), CRunStatus::Done);

    const std::string ref = NewPath("reference_sound_two.mp4");
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(src) + " -map 0:a:0 -c copy -f mp4 " + ShellQuote(ref)), 0);
    ExpectSamePackets(out, ref, "0:a:0", "0:a:0");
    EXPECT_EQ(Probe(out, "stream=codec_name", "a:0"), "aac");
    EXPECT_EQ(Probe(out, "stream=codec_name", "a:1"), CodecOf(audio));
    EXPECT_EQ(Probe(out, "stream=sample_rate", "a:1"), "22050");
    for (const char* track : {"a:0", "a:1"}) {
        const char fields[] = "stream_tags=language:stream=disposition_default";
        EXPECT_EQ(StreamFields(out, fields, track), StreamFields(src, fields, track)) << track;
    }
    const CEngineReport report = m_engine->Report().Get();
    EXPECT_EQ(report.reason, CReason::ConvertFinished);
    EXPECT_EQ(report.audioConverted, std::vector<int>{2});
    EXPECT_EQ(report.audioConvertedTo, audio);
    EXPECT_TRUE(report.audioCopyTried);
    EXPECT_EQ(report.container, "mp4");
    EXPECT_EQ(report.audioLeftOut, 0);
    EXPECT_TRUE(DecodesCleanly(out));
}

// A FIFO cannot be read a second time for the trial: the sound's Copy,
// given all the same, converts it with the container's first audio
// encoder and says that it could not be tried.
TEST_F(ConvertSoundCopyTracks, FromAFifoTheSoundIsConverted)
{
    const std::string clip = MakeMedia("sound_copy_fifo.mkv", std::string("-f lavfi -i testsrc2=size=176x144:rate=25:duration=1 ") +
                                                                  "-f lavfi -i sine=f=440:d=1 -c:v libx264 -c:a aac");
    ASSERT_FALSE(clip.empty());
    std::ifstream in(clip, std::ios::binary);
    std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(data.empty());
    const std::string fifo = NewFifo("sound_copy_fed.mkv");
    ASSERT_FALSE(fifo.empty());
    const size_t size = data.size();
    CFifoWriter writer(fifo, std::move(data), size);
    Open(fifo, "mp4");
    std::string video, audio;
    DefaultEncoders(video, audio);
    const std::string out = NewPath("sound_fifo.mp4");
    ASSERT_EQ(Start(kCopyEncoderName, kCopyEncoderName, out), 1) << static_cast<int>(m_engine->Report().Get().reason);
    writer.Finish();
    ASSERT_EQ(Finish(), CRunStatus::Done);
    EXPECT_EQ(Probe(out, "stream=codec_name", "a:0"), CodecOf(audio));
    EXPECT_EQ(VideoPackets(out).size(), VideoPackets(clip).size());
    const CEngineReport report = m_engine->Report().Get();
    EXPECT_EQ(report.audioConverted, std::vector<int>{1});
    EXPECT_EQ(report.audioConvertedTo, audio);
    EXPECT_FALSE(report.audioCopyTried);
    EXPECT_TRUE(DecodesCleanly(out));
}

} // namespace

LUMATRANS_DISPLAY_TEST_MAIN()
