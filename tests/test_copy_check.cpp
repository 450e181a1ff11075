// Which input streams a muxer takes unchanged: our trial in memory against
// the command line's stream copy into a real file, read back by ffprobe.
#include "convert/container_list.h"
#include "convert/copy_check.h"
#include "engine/engine_report.h"
#include "support/media.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
struct CopyInput {
    const char* file;
    const char* args;
};

// Small clips of the kinds of stream people keep as they are.
const CopyInput kInputs[] = {
    {"h264_aac.mkv", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=f=440:d=1 "
                     "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
    {"hevc10_ac3.mkv", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=f=440:d=1 "
                       "-c:v libx265 -pix_fmt yuv420p10le -x265-params log-level=error -color_primaries bt2020 "
                       "-color_trc smpte2084 -colorspace bt2020nc -c:a ac3"},
    {"mpeg2_mp2.ts", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=f=440:d=1 "
                     "-c:v mpeg2video -c:a mp2"},
    {"vp9_opus.webm", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=f=440:d=1 "
                      "-c:v libvpx-vp9 -deadline realtime -c:a libopus"},
    {"mpeg4_mp3.avi", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=f=440:d=1 "
                      "-c:v mpeg4 -vtag XVID -c:a libmp3lame"},
};

// Whether the command line copies the input's first stream of the kind
// ("v" or "a") into muxer and ffprobe reads the copy back as that codec.
// A muxer that wants a stream of each kind (PSP files) gets the other kind
// converted beside it, as our check and a conversion give it.
// ffprobe's codec name of a file's first stream of the kind. A transport
// stream's streams are listed once more in its programs: the first line.
std::string CodecName(const std::string& path, const std::string& kind)
{
    const std::string names = Probe(path, "stream=codec_name", kind + ":0");
    return names.substr(0, names.find('\n'));
}

bool CommandLineCopies(const std::string& in, const std::string& muxer, const std::string& kind)
{
    const std::string codec = CodecName(in, kind);
    const std::string other = kind == "v" ? "a" : "v";
    const std::string out = TestDir() + "/cli_" + std::to_string(std::hash<std::string>{}(in)) + "_" + muxer + kind;
    const std::string base = "ffmpeg -nostdin -v quiet -y -i " + ShellQuote(in) + " -map 0:" + kind + ":0 ";
    const std::string tail = " -f " + muxer + " " + ShellQuote(out);
    bool written = RunCommand(base + "-c copy" + tail) == 0;
    if (!written)
        written = RunCommand(base + "-map 0:" + other + ":0 -c:" + kind + " copy" + tail) == 0;
    const bool same = written && !codec.empty() && CodecName(out, kind) == codec;
    std::remove(out.c_str());
    return same;
}

struct OpenedInput {
    InputFormatPtr fmt;
    StreamSamples samples;
};

bool Open(const std::string& path, OpenedInput& o)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) != 0)
        return false;
    o.fmt.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return false;
    std::vector<int> all;
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        all.push_back(static_cast<int>(i));
    return ReadStreamSamples(path, all, 2, o.samples);
}

const AVStream* FirstOfKind(const AVFormatContext* fmt, AVMediaType type)
{
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_type == type)
            return fmt->streams[i];
    return nullptr;
}
} // namespace

// Every input against every container, for video and for sound; the table
// is printed whatever the outcome.
TEST(CopyCheck, AgreesWithTheCommandLine)
{
    IgnoreFFmpegLogOnThisThread();
    const std::vector<std::string> muxers = ContainerMuxerNames();
    ASSERT_EQ(muxers.size(), 18u);
    std::string table = "input            kind  " ;
    for (const std::string& m : muxers)
        table += m.substr(0, 6) + std::string(7 - std::min<size_t>(6, m.size()), ' ');
    table += "\n";
    for (const CopyInput& input : kInputs) {
        const std::string path = MakeMedia(input.file, input.args);
        ASSERT_FALSE(path.empty()) << input.file;
        OpenedInput opened;
        ASSERT_TRUE(Open(path, opened)) << input.file;
        for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
            const AVStream* st = FirstOfKind(opened.fmt.get(), type);
            ASSERT_NE(st, nullptr) << input.file;
            const std::vector<PacketPtr>& samples = opened.samples[st->index];
            ASSERT_EQ(samples.size(), 2u) << input.file;
            const std::string kind = type == AVMEDIA_TYPE_VIDEO ? "v" : "a";
            std::string row = std::string(input.file) + std::string(17 - std::string(input.file).size(), ' ') +
                              kind + "     ";
            for (const std::string& name : muxers) {
                const AVOutputFormat* muxer = FindMuxer(name);
                ASSERT_NE(muxer, nullptr) << name;
                const bool ours = TryMuxerWithStream(muxer, st, samples);
                const bool cli = CommandLineCopies(path, name, kind);
                EXPECT_EQ(ours, cli) << input.file << " " << kind << " into " << name;
                // The cached answer is the check's.
                EXPECT_EQ(MuxerTakesStream(muxer, st, samples), ours) << input.file << " " << name;
                row += std::string(ours ? "Y" : "-") + "/" + (cli ? "Y" : "-") + "    ";
            }
            table += row + "\n";
        }
    }
    std::printf("Copy offered (ours/command line), Y: yes\n%s", table.c_str());
}

// The trial is no header-only one: a stream whose packets the muxer
// refuses is not taken, though its parameters pass the header.
TEST(CopyCheck, PacketsTheMuxerRefusesAreNotTaken)
{
    IgnoreFFmpegLogOnThisThread();
    const std::string path = MakeMedia(kInputs[0].file, kInputs[0].args);
    ASSERT_FALSE(path.empty());
    OpenedInput opened;
    ASSERT_TRUE(Open(path, opened));
    const AVStream* st = FirstOfKind(opened.fmt.get(), AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(st, nullptr);
    const AVOutputFormat* mp4 = FindMuxer("mp4");
    ASSERT_TRUE(TryMuxerWithStream(mp4, st, opened.samples[st->index]));
    // Two packets at the same decoding time: the MP4 muxer refuses the
    // second at writing, after a header that it wrote.
    std::vector<PacketPtr> sameTime;
    for (const PacketPtr& p : opened.samples[st->index]) {
        sameTime.emplace_back(av_packet_clone(p.get()));
        sameTime.back()->pts = sameTime.back()->dts = 5;
    }
    EXPECT_FALSE(TryMuxerWithStream(mp4, st, sameTime));
}
