// Every container of the list with its default encoders, checked with
// ffprobe. The ffmpeg command line converting the same input with the same
// encoders is the reference for what this build can write and for which
// muxers store the title and comment tags.
#include "convert/container_list.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/display_main.h"
#include "tests/support/media.h"


#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace {
constexpr double kInputSeconds = 2.0;
constexpr double kFrameSeconds = 1.0 / 25;

std::string Input()
{
    return MakeMedia("containers_in.mp4", "-f lavfi -i testsrc=s=176x144:r=25:d=2 -f lavfi -i "
                                          "sine=f=440:r=44100:d=2 -ac 2 -c:v mpeg4 -q:v 4 -c:a aac");
}

std::string MuxerOf(const std::string& text)
{
    return text.substr(0, text.find('('));
}

std::string ExtensionOf(const std::string& text)
{
    const size_t open = text.find('(');
    size_t end = text.find(',', open);
    if (end == std::string::npos)
        end = text.find("格", open);
    return text.substr(open + 1, end - open - 1);
}

std::string NameOf(const std::string& entry)
{
    return entry.substr(0, entry.find('('));
}

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// The distinct lines (ffprobe repeats streams under their programs).
std::set<std::string> Lines(const std::string& text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

int PacketCount(const std::string& path, const std::string& stream)
{
    return std::atoi(FirstLine(Probe(path, "stream=nb_read_packets -count_packets", stream)).c_str());
}

class ConvertContainers : public ConvertFixture {};
} // namespace

TEST_F(ConvertContainers, EveryContainerWithItsDefaultEncoders)
{
    std::vector<std::string> texts;
    ListContainers(texts);
    int converted = 0;
    for (const std::string& text : texts) {
        const std::string muxer = MuxerOf(text);
        SCOPED_TRACE(muxer);
        Open(Input(), muxer.c_str());
        std::vector<std::string> vTexts, aTexts;
        std::vector<uint32_t> vIds, aIds;
        ASSERT_EQ(m_engine->ListEncoders(vTexts, vIds, aTexts, aIds), 1);
        const AVOutputFormat* fmt = m_engine->OutputFormat();

        // The muxer's own defaults, where this build has their encoders.
        std::string video, audio;
        if (!vIds.empty() && vIds[0] == static_cast<uint32_t>(fmt->video_codec))
            video = NameOf(vTexts[0]);
        else
            std::printf("[ note ] %s: no encoder for its default video codec %s\n", muxer.c_str(),
                        avcodec_get_name(fmt->video_codec));
        if (!aIds.empty() && aIds[0] == static_cast<uint32_t>(fmt->audio_codec))
            audio = NameOf(aTexts[0]);
        else
            std::printf("[ note ] %s: no encoder for its default audio codec %s\n", muxer.c_str(),
                        avcodec_get_name(fmt->audio_codec));
        if (video.empty() && audio.empty())
            continue;

        // The reference: the command line with the same encoders and tags.
        const std::string ext = ExtensionOf(text);
        const std::string reference = NewPath("reference_" + muxer + "." + ext);
        std::string cmd = "ffmpeg -nostdin -y -v error -i " + ShellQuote(Input()) + " -f " + muxer;
        cmd += video.empty() ? " -vn" : " -c:v " + video;
        cmd += audio.empty() ? " -an" : " -c:a " + audio;
        cmd += " -metadata title=t -metadata comment=c " + ShellQuote(reference) + " 2>/dev/null";
        const bool referenceMade = RunCommand(cmd) == 0;

        const std::string out = NewPath("out_" + muxer + "." + ext);
        const int started = Start(video.empty() ? nullptr : video.c_str(), audio.empty() ? nullptr : audio.c_str(), out);
        if (!started) {
            std::printf("[ skip ] %s with %s/%s: this FFmpeg build refuses the pair (the command line %s)\n",
                        muxer.c_str(), video.c_str(), audio.c_str(), referenceMade ? "writes it" : "fails too");
            EXPECT_FALSE(referenceMade) << "the command line writes what we refused";
            EXPECT_FALSE(FileExists(out));
            continue;
        }
        ASSERT_EQ(Finish(), CRunStatus::Done);
        ++converted;
        std::printf("[ conv ] %-8s %-12s %-12s -> %s\n", muxer.c_str(), video.c_str(), audio.c_str(), out.c_str());

        ASSERT_FALSE(Probe(out, "format=format_name").empty()) << "ffprobe cannot read " << out;
        std::set<std::string> kinds;
        if (!video.empty())
            kinds.insert("video");
        if (!audio.empty())
            kinds.insert("audio");
        // One stream per kind asked for; what the muxer adds of its own
        // (the DVD navigation stream) the command line's file has too.
        std::set<std::string> gotKinds = Lines(Probe(out, "stream=codec_type"));
        EXPECT_EQ(std::count(gotKinds.begin(), gotKinds.end(), "video"), video.empty() ? 0 : 1);
        EXPECT_EQ(std::count(gotKinds.begin(), gotKinds.end(), "audio"), audio.empty() ? 0 : 1);
        if (referenceMade) {
            EXPECT_EQ(gotKinds, Lines(Probe(reference, "stream=codec_type")));
            EXPECT_EQ(Probe(out, "format=nb_streams"), Probe(reference, "format=nb_streams"));
        } else {
            EXPECT_EQ(gotKinds, kinds);
        }
        if (!video.empty()) {
            EXPECT_EQ(FirstLine(Probe(out, "stream=codec_name", "v:0")), avcodec_get_name(fmt->video_codec));
            // Every input picture became one output frame at 25 fps.
            EXPECT_NEAR(PacketCount(out, "v:0") * kFrameSeconds, kInputSeconds, kFrameSeconds + 1e-6);
        }
        if (!audio.empty()) {
            EXPECT_EQ(FirstLine(Probe(out, "stream=codec_name", "a:0")), avcodec_get_name(fmt->audio_codec));
            // The same encoder adds the same delay and padding for the
            // command line: what remains is at most one encoder frame, and
            // the silence that makes the audio end with the video (within
            // one video frame).
            const double frame = LongestPacket(out, "a:0");
            EXPECT_GT(frame, 0.0);
            const double withVideo = video.empty() ? 0.0 : kFrameSeconds;
            if (referenceMade) {
                EXPECT_NEAR(StreamSpan(out, "a:0"), StreamSpan(reference, "a:0"), frame + withVideo + 1e-3);
            }
            EXPECT_NEAR(StreamSpan(out, "a:0"), kInputSeconds, 3 * frame + withVideo + 1e-3);
        }
        if (referenceMade && !Probe(reference, "format_tags=title").empty()) {
            EXPECT_EQ(Probe(out, "format_tags=title"), out.substr(out.rfind('/') + 1));
            if (!Probe(reference, "format_tags=comment").empty()) {
                EXPECT_EQ(Probe(out, "format_tags=comment"), "Created by Lumatrans 1.0");
            }
        } else {
            std::printf("[ note ] %s stores no title tag\n", muxer.c_str());
        }
    }
    EXPECT_GE(converted, 16);
}

// Long enough for several runs of pictures where the encoders work side by
// side (on two or more processors): every picture comes out once, in its
// place, and an MPEG-1/2 stream's GOP time codes count on from run to run.
TEST_F(ConvertContainers, ManyGopsComeOutWholeAndInOrder)
{
    constexpr int kPictures = 300;
    const std::string input = MakeMedia("many_gops.mkv", "-f lavfi -i testsrc=s=176x144:r=25:d=12 -pix_fmt yuv420p -c:v ffv1");
    ASSERT_FALSE(input.empty());
    struct Target {
        const char* muxer;
        const char* ext;
        const char* video;
        bool timecodes;
    };
    for (const Target t : {Target{"mpeg", "mpg", "mpeg1video", true}, Target{"mpegts", "ts", "mpeg2video", true},
                           Target{"mp4", "mp4", "mpeg4", false}}) {
        SCOPED_TRACE(t.muxer);
        Open(input, t.muxer);
        const std::string out = NewPath(std::string("many_gops.") + t.ext);
        ASSERT_EQ(Start(t.video, nullptr, out), 1);
        ASSERT_EQ(Finish(), CRunStatus::Done);
        EXPECT_EQ(CountVideoFrames(out), kPictures);
        // Each output picture (at the input's size) against the input's at
        // the same time: the input's clock and moving pattern make a
        // picture out of place differ clearly.
        const std::string stats = out + ".psnr";
        ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(out) + " -i " + ShellQuote(input) +
                             " -lavfi \"[0:v]scale=176:144,format=yuv420p[a];[a][1:v]psnr=stats_file=" + ShellQuote(stats) + "\" -f null -"),
                  0);
        std::ifstream in(stats);
        int frames = 0;
        for (std::string line; std::getline(in, line); ++frames) {
            const size_t at = line.find("psnr_y:");
            ASSERT_NE(at, std::string::npos);
            EXPECT_GT(std::atof(line.c_str() + at + 7), 25.0) << "picture " << frames;
        }
        EXPECT_EQ(frames, kPictures);
        if (t.timecodes) {
            std::string text;
            RunCommand("ffprobe -v error -select_streams v -show_entries frame_side_data=timecode -of csv=p=0 " +
                           ShellQuote(out),
                       &text);
            std::vector<std::string> codes;
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);)
                if (line.find(':') != std::string::npos)
                    codes.push_back(line);
            EXPECT_GT(codes.size(), 1u);
            for (size_t i = 1; i < codes.size(); ++i)
                EXPECT_LT(codes[i - 1], codes[i]) << "GOP " << i;
        }
    }
}

LUMATRANS_DISPLAY_TEST_MAIN()
