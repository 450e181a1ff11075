// A copied picture is the input's stream as it is, descriptions and all:
// each input into the containers that take it, against the command line's
// stream copy of the same input into the same container (the sound
// converted beside it): the same packets (framemd5), and the same
// rotation, aspect, colours, HDR side data, language and flags as ffprobe
// reads them back from both files; the input's name wherever the container
// keeps names. Then the times a copy meets later in a file: a splice of
// two transport streams, repaired as the command line repairs it, and a
// gap an AVI cannot hold, refused by its muxer as by the command line's.
#include "convert/copied_stream.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/copied_packets.h"
#include "tests/support/display_main.h"
#include "tests/support/media.h"
#include "tests/support/picture_side_data.h"

#include <iterator>
#include <ostream>
#include <sstream>
#include <string>

namespace {
enum Input { kNone = -1, kH264, kWide, kHevcHdr, kRotated, kMpeg2, kVp9, kMpeg4 };

struct FidelityInput {
    const char* file;
    // Made by ffmpeg with args from lavfi's sources, or from the input
    // remuxed, into a file of this name (null: file itself).
    const char* made;
    const char* args;
    Input remuxed;
    PictureSideData add; // then given this side data in the container
    const char* title;   // the picture stream's name; null when it has none
};

const char kSource[] = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=f=440:d=2 ";

const FidelityInput kInputs[] = {
    {"h264_aac.mkv", nullptr,
     "-c:v libx264 -pix_fmt yuv420p -bf 2 -vf setsar=4/3 -color_primaries bt709 -color_trc bt709 -colorspace bt709 "
     "-color_range tv -metadata:s:v language=fra -metadata:s:v 'title=Vue principale' "
     "-disposition:v:0 default+comment -c:a aac",
     kNone, {}, "Vue principale"},
    // The container's aspect (2:1) over the bitstream's (16:9): the
    // container's holds.
    {"h264_wide.mkv", nullptr, "-c copy -aspect 2:1", kH264, {}, "Vue principale"},
    // The HDR10 descriptions in the bitstream (x265's SEI) and in the
    // container.
    {"hevc10_hdr.mkv", "hevc10_hdr_source.mp4",
     "-c:v libx265 -pix_fmt yuv420p10le -x265-params "
     "'log-level=error:hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1):"
     "max-cll=1000,400' -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -color_range tv "
     "-metadata:s:v language=jpn -c:a aac",
     kNone, {0, true}, nullptr},
    {"h264_rotated.mp4", "h264_unrotated.mp4",
     "-c:v libx264 -pix_fmt yuv420p -metadata:s:v language=eng -metadata:s:v handler_name=Camera -c:a aac",
     kNone, {90, false}, "Camera"},
    {"mpeg2_mp2.ts", nullptr, "-c:v mpeg2video -vf setsar=16/15 -metadata:s:v language=deu -c:a mp2", kNone, {},
     nullptr},
    {"vp9_opus.webm", nullptr,
     "-c:v libvpx-vp9 -deadline realtime -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv "
     "-metadata:s:v language=spa -metadata:s:v title=Vista -c:a libopus",
     kNone, {}, "Vista"},
    {"mpeg4_mp3.avi", nullptr, "-c:v mpeg4 -vtag XVID -vf setsar=12/11 -c:a libmp3lame", kNone, {},
     nullptr},
};

struct FidelityCase {
    const char* name;
    Input input;
    const char* muxer;
    const char* ext;
    const char* audio; // the soundtrack's encoder
};

const FidelityCase kCases[] = {
    {"H264MkvToMp4", kH264, "mp4", "mp4", "aac"},
    {"H264MkvToMov", kH264, "mov", "mov", "aac"},
    {"H264MkvToMatroska", kH264, "matroska", "mkv", "aac"},
    {"H264MkvToTs", kH264, "mpegts", "ts", "mp2"},
    {"WideToMp4", kWide, "mp4", "mp4", "aac"},
    {"WideToMatroska", kWide, "matroska", "mkv", "aac"},
    {"WideToTs", kWide, "mpegts", "ts", "mp2"},
    {"HevcHdrToMp4", kHevcHdr, "mp4", "mp4", "aac"},
    {"HevcHdrToMov", kHevcHdr, "mov", "mov", "aac"},
    {"HevcHdrToMatroska", kHevcHdr, "matroska", "mkv", "aac"},
    {"HevcHdrToTs", kHevcHdr, "mpegts", "ts", "mp2"},
    {"RotatedToMp4", kRotated, "mp4", "mp4", "aac"},
    {"RotatedToMov", kRotated, "mov", "mov", "aac"},
    {"RotatedToMatroska", kRotated, "matroska", "mkv", "aac"},
    {"Mpeg2TsToMatroska", kMpeg2, "matroska", "mkv", "libvorbis"},
    {"Mpeg2TsToMpeg", kMpeg2, "mpeg", "mpg", "mp2"},
    {"Mpeg2TsToTs", kMpeg2, "mpegts", "ts", "mp2"},
    {"Mpeg2TsToMov", kMpeg2, "mov", "mov", "aac"},
    {"Vp9ToWebm", kVp9, "webm", "webm", "libopus"},
    {"Vp9ToMatroska", kVp9, "matroska", "mkv", "libopus"},
    {"Vp9ToMp4", kVp9, "mp4", "mp4", "aac"},
    {"AviToAvi", kMpeg4, "avi", "avi", "libmp3lame"},
    {"AviToMatroska", kMpeg4, "matroska", "mkv", "libmp3lame"},
    {"AviToMp4", kMpeg4, "mp4", "mp4", "aac"},
};

// Test names in failure messages.
void PrintTo(const FidelityCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string MakeInput(Input which)
{
    const FidelityInput& in = kInputs[which];
    const std::string args =
        in.remuxed == kNone ? std::string(kSource) + in.args : "-i " + ShellQuote(MakeInput(in.remuxed)) + " " + in.args;
    if (!in.made)
        return MakeMedia(in.file, args);
    static std::string paths[std::size(kInputs)];
    std::string& path = paths[which];
    if (path.empty())
        path = WithPictureSideData(MakeMedia(in.made, args), in.file, in.add);
    return path;
}

// ffprobe's entries of the picture stream, a "key=value" line each (a
// transport stream's program listing left out).
std::string Described(const std::string& path, const std::string& entries)
{
    std::string out;
    if (RunCommand("ffprobe -v error -select_streams v:0 -show_entries " + entries + " -of flat " + ShellQuote(path),
                   &out) != 0)
        return "(ffprobe failed)";
    std::istringstream lines(out);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("streams.", 0) == 0)
            kept += line + "\n";
    return kept;
}

// The picture's description that a copy keeps (tags apart from the name,
// which the command line does not carry into every container).
const char kDescription[] =
    "stream=codec_name,codec_tag_string,width,height,sample_aspect_ratio,display_aspect_ratio,pix_fmt,color_range,"
    "color_space,color_transfer,color_primaries,chroma_location,field_order:stream_side_data:stream_disposition:"
    "stream_tags=language";

// The picture stream's name as the file keeps it ("title" or, in
// QuickTime files, "handler_name"), and whether it keeps one at all.
std::string NameOf(const std::string& path, bool* keepsNames)
{
    const std::string title = PictureFields(path, "stream_tags=title");
    const std::string handler = PictureFields(path, "stream_tags=handler_name");
    *keepsNames = !title.empty() || !handler.empty();
    return !title.empty() ? title : handler;
}

class CopyFidelity : public ConvertFixture, public ::testing::WithParamInterface<FidelityCase> {};

TEST_P(CopyFidelity, StreamAndDescriptionsAsTheCommandLineCopies)
{
    const FidelityCase& c = GetParam();
    const FidelityInput& input = kInputs[c.input];
    const std::string src = MakeInput(c.input);
    ASSERT_FALSE(src.empty()) << input.file;
    if (input.add.rotationDegrees != 0) {
        ASSERT_NE(Described(src, "stream_side_data").find("Display Matrix"), std::string::npos);
    }
    if (input.add.hdr10) {
        ASSERT_NE(Described(src, "stream_side_data").find("Mastering display"), std::string::npos);
    }
    Open(src, c.muxer);
    const std::string out = NewPath(std::string(c.name) + "." + c.ext);
    ASSERT_EQ(Start(kCopyEncoderName, c.audio, out), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    const std::string ref = NewPath(std::string("reference_") + c.name + "." + c.ext);
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(src) + " -map 0:v:0 -map 0:a:0 -c:v copy -c:a " +
                         c.audio + " -f " + c.muxer + " " + ShellQuote(ref)),
              0);
    ExpectSamePackets(out, ref);
    const std::string want = Described(ref, kDescription);
    EXPECT_NE(want.find("codec_name"), std::string::npos);
    EXPECT_EQ(Described(out, kDescription), want);
    // The name as the input has it, wherever the container keeps names.
    bool keepsNames = false;
    NameOf(ref, &keepsNames);
    if (input.title && keepsNames) {
        bool ours = false;
        EXPECT_EQ(NameOf(out, &ours), input.title);
    }
    EXPECT_TRUE(DecodesCleanly(out));
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyFidelity, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

namespace {
// Two transport streams joined end to end, as a recorder or a shell's cat
// leaves them: the second one's clock starts again where the first one's
// did, its timestamps going back by the first one's length.
// Its two parts' paths are in parts.
std::string SplicedStream(std::string parts[2])
{
    const std::string first = MakeMedia("splice_first.ts", "-f lavfi -i testsrc2=s=320x240:r=25:d=2 -f lavfi -i "
                                                           "sine=f=440:d=2 -c:v libx264 -bf 2 -g 25 -c:a aac");
    const std::string second = MakeMedia("splice_second.ts", "-f lavfi -i testsrc=s=320x240:r=25:d=2 -f lavfi -i "
                                                             "sine=f=880:d=2 -c:v libx264 -bf 2 -g 25 -c:a aac");
    const std::string joined = TestDir() + "/spliced.ts";
    parts[0] = first;
    parts[1] = second;
    if (first.empty() || second.empty() ||
        RunCommand("cat " + ShellQuote(first) + " " + ShellQuote(second) + " > " + ShellQuote(joined)) != 0)
        return {};
    return joined;
}

struct SpliceCase {
    const char* name;
    const char* muxer;
    const char* ext;
    const char* audio;
};

void PrintTo(const SpliceCase& c, std::ostream* os)
{
    *os << c.name;
}

const SpliceCase kSpliceCases[] = {
    {"ToMp4", "mp4", "mp4", "aac"},
    {"ToMatroska", "matroska", "mkv", "aac"},
    {"ToTs", "mpegts", "ts", "mp2"},
};

class SplicedCopy : public ConvertFixture, public ::testing::WithParamInterface<SpliceCase> {};

// The command line takes a jump back in a transport stream's clock for a
// splice and carries the stream on from where it was; so does the copy,
// and the sound converted beside it follows.
TEST_P(SplicedCopy, GoesOnAfterTheJoinAsTheCommandLine)
{
    const SpliceCase& c = GetParam();
    std::string parts[2];
    const std::string src = SplicedStream(parts);
    ASSERT_FALSE(src.empty());
    Open(src, c.muxer);
    const std::string out = NewPath(std::string("spliced_") + c.name + "." + c.ext);
    ASSERT_EQ(Start(kCopyEncoderName, c.audio, out), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done) << m_engine->Report().Get().ffmpegText;
    const std::string ref = NewPath(std::string("reference_spliced_") + c.name + "." + c.ext);
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(src) + " -map 0:v:0 -map 0:a:0 -c:v copy -c:a " +
                         c.audio + " -f " + c.muxer + " " + ShellQuote(ref) + " 2>/dev/null"),
              0);
    ExpectSamePackets(out, ref);
    EXPECT_EQ(VideoPackets(out).size(), 100u);
    // Both clips' sound, one after the other.
    EXPECT_NEAR(StreamSpan(out, "a:0"), StreamSpan(parts[0], "a:0") + StreamSpan(parts[1], "a:0"), 0.1);
    EXPECT_NEAR(StreamSpan(out, "a:0"), StreamSpan(ref, "a:0"), 0.1);
    EXPECT_TRUE(DecodesCleanly(out));
}

INSTANTIATE_TEST_SUITE_P(Cases, SplicedCopy, ::testing::ValuesIn(kSpliceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture stream that pauses for an hour after 1.52 s (a recording
// paused and resumed): the command line keeps such a gap in a copy, as it
// is no jump in a clock that may start again. An AVI fills each missing
// frame with an empty one, up to 60000 of them: the first packet after the
// gap is refused, where the copy's check, on the first packets, saw none.
// The picture alone: the refusal comes as the packet is written; the run
// ends there and the muxer finishes the file, which reads back as after a
// stop. With sound beside it, the muxer holds the packet back to
// interleave it with sound that never comes that late: it is refused as
// the trailer flushes it, and a file whose trailer failed is not kept.
struct GapCase {
    const char* name;
    bool sound; // a soundtrack beside the picture, converted
    CRunStatus status;
    COutputLeft output;
};

void PrintTo(const GapCase& c, std::ostream* os)
{
    *os << c.name;
}

const GapCase kGapCases[] = {
    {"PictureAlone", false, CRunStatus::WriteFailed, COutputLeft::Kept},
    {"WithSound", true, CRunStatus::TrailerFailed, COutputLeft::Removed},
};

class RefusedCopy : public ConvertFixture, public ::testing::WithParamInterface<GapCase> {};

TEST_P(RefusedCopy, EndsWithTheMuxersReasonAndNoBrokenFile)
{
    const GapCase& c = GetParam();
    const std::string src = MakeMedia(std::string("paused_") + c.name + ".mkv",
                                      "-f lavfi -i testsrc2=s=320x240:r=25:d=3 -f lavfi -i sine=d=3 "
                                      "-vf 'setpts=PTS+gte(N\\,38)*3600/TB' -c:v mpeg4 -c:a aac" +
                                          std::string(c.sound ? "" : " -an"));
    ASSERT_FALSE(src.empty());
    // The command line is refused the same packet.
    std::string said;
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(src) + " -map 0 -c:v copy -c:a libmp3lame -f avi " +
                   ShellQuote(NewPath(std::string("paused_cli_") + c.name + ".avi")) + " 2>&1",
               &said);
    EXPECT_NE(said.find("skipped frames"), std::string::npos) << said;
    Open(src, "avi");
    const std::string out = NewPath(std::string("paused_") + c.name + ".avi");
    ASSERT_EQ(Start(kCopyEncoderName, c.sound ? "libmp3lame" : nullptr, out), 1);
    ASSERT_EQ(Finish(), c.status);
    // One line: the run's end, what failed and the muxer's words.
    const CEngineReport r = m_engine->Report().Get();
    EXPECT_EQ(r.reason, CReason::ConvertError);
    EXPECT_NE(r.ffmpegText.find("skipped frames"), std::string::npos) << r.ffmpegText;
    ASSERT_EQ(r.output, c.output);
    if (c.output == COutputLeft::Removed) {
        EXPECT_FALSE(FileExists(out));
        return;
    }
    // The picture up to the gap, where the report says the run ended.
    EXPECT_TRUE(DecodesCleanly(out));
    EXPECT_NEAR(StreamSpan(out, "v:0"), 1.52, 0.05);
    EXPECT_NEAR(r.atUs / 1e6, 1.52, 0.05);
    EXPECT_NEAR(r.keptUs / 1e6, 1.52, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedCopy, ::testing::ValuesIn(kGapCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

LUMATRANS_DISPLAY_TEST_MAIN()
