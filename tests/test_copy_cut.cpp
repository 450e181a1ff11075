// A part of the input, [In, Out), with the picture copied unchanged and the
// sound converted. The copy starts with the source's keyframe at or before
// In: an MP4 hides the pictures before In (its edit list), so players show
// the source's picture at In first; a Matroska file starts with that
// keyframe, the sound at In's place after it, and the bottom line says
// where the copy starts. The copy ends before the first packet, in the
// source's decoding order, that shows at or after Out. Expected pictures
// come from ffprobe's reading of the source (its keyframes, its packets in
// decoding order) and are compared with the ffmpeg command line's decode;
// the command line's own copy of the part is measured beside ours.
#include "app/report_line.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/copied_packets.h"
#include "tests/support/display_main.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/media.h"
#include "tests/support/numbered_pictures.h"
#include "tests/support/sync_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <tuple>
#include <vector>

namespace {

constexpr int64_t kUs = AV_TIME_BASE;

// Numbered pictures at 25 fps, a keyframe every second, B pictures; beeps
// beside them.
const char* const kSourceArgs =
    "-f lavfi -i testsrc=size=320x240:rate=25:duration=10 -f lavfi -i "
    "aevalsrc='0.5*sin(2*PI*1000*t)*between(mod(t\\,2)\\,1.2\\,1.3)':s=48000:d=10 "
    "-c:v libx264 -g 25 -sc_threshold 0 -bf 2 -c:a aac";

// The source's video packets in decoding order: when each shows (from the
// file's start) and whether it is a keyframe.
struct SourcePacket {
    double pts;
    bool key;
};

std::vector<SourcePacket> PacketsOf(const std::string& path)
{
    std::string out;
    RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0 " +
                   ShellQuote(path),
               &out);
    const double start = FileStartTime(path);
    std::vector<SourcePacket> packets;
    std::istringstream rows(out);
    for (std::string row; std::getline(rows, row);) {
        const size_t comma = row.find(',');
        if (comma == std::string::npos)
            continue;
        packets.push_back({std::atof(row.c_str()) - start, row.find('K', comma) != std::string::npos});
    }
    return packets;
}

// The source's pictures a copy of [keyS, outS) keeps: from the keyframe at
// keyS, in decoding order, up to the first packet that shows at or after
// Out; pictures shown before the keyframe (an open GOP's) left out.
std::vector<double> KeptPictures(const std::vector<SourcePacket>& packets, double keyS, double outS)
{
    std::vector<double> kept;
    bool started = false;
    for (const SourcePacket& p : packets) {
        if (!started && !(p.key && std::fabs(p.pts - keyS) < 1e-4))
            continue;
        started = true;
        if (p.pts >= outS - 1e-6)
            break;
        if (p.pts >= keyS - 1e-6)
            kept.push_back(p.pts);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

// What the command line says while it decodes the whole file.
std::string DecodeErrors(const std::string& path)
{
    std::string out;
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -f null - 2>&1", &out);
    return out;
}

double StreamStart(const std::string& path, const char* stream)
{
    return std::atof(Probe(path, "stream=start_time", stream).c_str());
}

// What a part is expected to show, from the source.
struct Expected {
    double keyS;   // the keyframe at or before In
    int first;     // the first picture shown
    int last;      // the last one
    int pictures;  // how many show
};

class CopyCut : public ConvertFixture {
protected:
    // The source, in a container of file's extension.
    void UseSource(const std::string& file)
    {
        m_source = MakeMedia(file, kSourceArgs);
        ASSERT_FALSE(m_source.empty());
        m_times = PictureTimes(m_source);
        ASSERT_GT(m_times.size(), 200u);
        // In on the twelfth picture after the keyframe at 5 s (on a
        // picture: an edit list shows the part from the first picture at
        // or after In), Out between pictures past 8 s.
        m_inS = m_times[137];
        m_outS = m_times[208] + 0.02;
    }

    // hidden: the container shows the part from In (an edit list).
    Expected Expect(bool hidden) const
    {
        Expected e{};
        const std::vector<double> keys = KeyPictureTimes(m_source);
        e.keyS = -1;
        for (double k : keys)
            if (k <= m_inS + 1e-6)
                e.keyS = k;
        std::vector<double> kept = KeptPictures(PacketsOf(m_source), e.keyS, m_outS);
        if (hidden)
            kept.erase(std::remove_if(kept.begin(), kept.end(), [this](double t) { return t < m_inS - 1e-6; }),
                       kept.end());
        e.first = kept.empty() ? -1 : PictureShownAt(m_times, kept.front());
        e.last = kept.empty() ? -1 : PictureShownAt(m_times, kept.back());
        e.pictures = static_cast<int>(kept.size());
        return e;
    }

    std::string CopyPart(const std::string& input, const char* muxer, const std::string& name, const char* audio = "aac")
    {
        Open(input, muxer);
        if (m_inS > 0)
            m_engine->SetInMark(std::llround(m_inS * kUs));
        m_engine->SetOutMark(std::llround(m_outS * kUs));
        const std::string ours = NewPath(name);
        if (Start(kCopyEncoderName, audio, ours) != 1) {
            ADD_FAILURE() << name << ": not started: " << ReportLine(m_engine->Report().Get()).toStdString();
            return {};
        }
        const std::optional<CRunStatus> status = Finish();
        EXPECT_EQ(status, CRunStatus::Done) << name << ": " << m_engine->Report().Get().ffmpegText;
        return status == CRunStatus::Done ? ours : std::string();
    }

    // The pictures shown, the sound's length and a clean decode.
    void CheckPictures(const std::string& ours, const Expected& e, bool hidden, const std::string& name)
    {
        ASSERT_GE(e.first, 0);
        const int frames = CountVideoFrames(ours);
        EXPECT_EQ(frames, e.pictures) << "pictures shown";
        ASSERT_GT(frames, 1);
        double psnrFirst = 0, psnrLast = 0;
        const std::string firstPng = PictureOf(ours, 0, name + "_first");
        const std::string lastPng = PictureOf(ours, frames - 1, name + "_last");
        ASSERT_FALSE(firstPng.empty());
        ASSERT_FALSE(lastPng.empty());
        m_ourFirst = NearestPicture(firstPng, m_source, e.first, psnrFirst);
        m_ourLast = NearestPicture(lastPng, m_source, e.last, psnrLast);
        EXPECT_EQ(m_ourFirst, e.first) << "first picture";
        EXPECT_GT(psnrFirst, 40.0);
        EXPECT_EQ(m_ourLast, e.last) << "last picture";
        EXPECT_GT(psnrLast, 40.0);
        EXPECT_EQ(DecodeErrors(ours), "");
        // The sound lasts the part: the samples decoded, less the
        // encoder's priming where the container keeps it (Matroska).
        const double frame = LongestPacket(ours, "a:0");
        const double priming = hidden ? 0.0 : frame;
        EXPECT_NEAR(DecodedSoundSeconds(ours) - priming, m_outS - m_inS, frame + 0.001);
        // The progress counts the part: it ends where the part does.
        EXPECT_NEAR(static_cast<double>(m_engine->OutputPositionUs()) / kUs, m_outS - m_inS, frame + 0.001);
        // In step with the picture: the source's beeps in the part keep
        // their distance to the first picture shown.
        const double firstS = m_times[static_cast<size_t>(e.first)];
        std::vector<double> expected;
        const double sourceStart = FileStartTime(m_source);
        for (double b : BeepTimes(m_source))
            if (b - sourceStart > m_inS + 0.05 && b - sourceStart < m_outS - 0.05)
                expected.push_back(b - sourceStart - firstS);
        ASSERT_FALSE(expected.empty());
        const std::vector<double> beeps = BeepTimes(ours);
        ASSERT_EQ(beeps.size(), expected.size());
        for (size_t i = 0; i < beeps.size(); ++i)
            EXPECT_NEAR(beeps[i] - StreamStart(ours, "v:0"), expected[i], 0.01) << "beep " << i;
    }

    // The command line's copy of the same part into the same container.
    void PrintCommandLineFigures(const Expected& e, const char* muxer, const std::string& name)
    {
        char cut[64];
        std::snprintf(cut, sizeof cut, "-ss %.6f -to %.6f", m_inS, m_outS);
        const std::string cli = TestDir() + "/cli_" + name;
        if (RunCommand("ffmpeg -nostdin -v error -y " + std::string(cut) + " -i " + ShellQuote(m_source) +
                       " -c:v copy -c:a aac -f " + muxer + " " + ShellQuote(cli)) != 0)
            return;
        const int frames = CountVideoFrames(cli);
        double psnr = 0;
        const std::string first = PictureOf(cli, 0, name + "_cli_first");
        const std::string last = PictureOf(cli, frames - 1, name + "_cli_last");
        const int cliFirst = first.empty() ? -1 : NearestPicture(first, m_source, e.first, psnr);
        // The command line copies on past Out to the end of a run of
        // B pictures.
        const int cliLast = last.empty() ? -1 : NearestPicture(last, m_source, e.last, psnr, 8);
        std::printf("[figures] %s: In %.3f Out %.3f: expected pictures %d..%d (%d); ours %d..%d; ffmpeg -ss -to -i "
                    "-c:v copy: %d..%d (%d pictures, decode errors: %s)\n",
                    name.c_str(), m_inS, m_outS, e.first, e.last, e.pictures, m_ourFirst, m_ourLast, cliFirst, cliLast,
                    frames, DecodeErrors(cli).empty() ? "none" : "some");
    }

    std::string m_source;
    std::vector<double> m_times;
    double m_inS = 0, m_outS = 0;
    int m_ourFirst = -1, m_ourLast = -1;
};

// An MP4's edit list hides the pictures before In: the part shows from
// the source's picture at In, and the bottom line has no note.
TEST_F(CopyCut, Mp4ShowsThePictureAtInFirst)
{
    UseSource("copy_cut_src.mkv");
    const std::string ours = CopyPart(m_source, "mp4", "copy_cut.mp4");
    ASSERT_FALSE(ours.empty());
    const Expected e = Expect(true);
    EXPECT_EQ(e.first, 137);
    CheckPictures(ours, e, true, "mp4");
    EXPECT_EQ(m_engine->Report().Get().copyFromUs, AV_NOPTS_VALUE);
    EXPECT_EQ(ReportLine(m_engine->Report().Get()).indexOf(QString::fromUtf8("关键帧")), -1);
    PrintCommandLineFigures(e, "mp4", "copy_cut.mp4");
}

// Matroska has no edit list: the part starts with the keyframe before In,
// the sound at In's place after it, and the bottom line names that time.
TEST_F(CopyCut, MatroskaStartsWithTheKeyframeBeforeIn)
{
    UseSource("copy_cut_src.mkv");
    const std::string ours = CopyPart(m_source, "matroska", "copy_cut.mkv");
    ASSERT_FALSE(ours.empty());
    const Expected e = Expect(false);
    ASSERT_LT(e.keyS, m_inS - 0.1);
    EXPECT_EQ(e.first, PictureShownAt(m_times, e.keyS));
    CheckPictures(ours, e, false, "mkv");
    // The sound starts where In falls after the keyframe (an AAC frame's
    // priming before it).
    EXPECT_NEAR(StreamStart(ours, "a:0") - StreamStart(ours, "v:0"), m_inS - e.keyS, LongestPacket(ours, "a:0") + 0.002);
    const CEngineReport report = m_engine->Report().Get();
    EXPECT_NEAR(static_cast<double>(report.copyFromUs) / kUs, e.keyS, 0.001);
    const QString line = ReportLine(report);
    EXPECT_NE(line.indexOf(PreciseClockText(std::llround(e.keyS * kUs))), -1) << line.toStdString();
    EXPECT_NE(line.indexOf(QString::fromUtf8("入点前的关键帧")), -1) << line.toStdString();
    PrintCommandLineFigures(e, "matroska", "copy_cut.mkv");
}

// A FIFO cannot be moved: it is read from its start, and the copy still
// starts with the keyframe at or before In.
TEST_F(CopyCut, FifoIsReadFromItsStartAndStartsWithTheKeyframeBeforeIn)
{
    UseSource("copy_cut_src.mkv");
    std::ifstream file(m_source, std::ios::binary);
    std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(data.empty());
    const std::string fifo = NewFifo("copy_cut_fifo.mkv");
    ASSERT_FALSE(fifo.empty());
    const size_t size = data.size();
    CFifoWriter writer(fifo, std::move(data), size);
    const std::string ours = CopyPart(fifo, "matroska", "copy_cut_fifo.mkv");
    ASSERT_FALSE(ours.empty());
    EXPECT_TRUE(m_engine->CutReadFromStart());
    CheckPictures(ours, Expect(false), false, "fifo");
}
// A transport stream is moved by its bytes, and may land past the keyframe
// before In: the input is moved further back until the copy has it.
TEST_F(CopyCut, TransportStreamStartsWithTheKeyframeBeforeIn)
{
    UseSource("copy_cut_src.ts");
    const std::string ours = CopyPart(m_source, "matroska", "copy_cut_ts.mkv");
    ASSERT_FALSE(ours.empty());
    const Expected e = Expect(false);
    EXPECT_EQ(e.first, PictureShownAt(m_times, e.keyS));
    CheckPictures(ours, e, false, "ts");
    EXPECT_NEAR(static_cast<double>(m_engine->Report().Get().copyFromUs) / kUs, e.keyS, 0.001);
}
// Out alone: the copy runs from the input's start and ends as a part
// does, its sound as long as the picture's part.
TEST_F(CopyCut, OutAloneEndsBeforeTheFirstPacketShownAtOut)
{
    UseSource("copy_cut_src.mkv");
    m_inS = 0;
    const std::string ours = CopyPart(m_source, "matroska", "copy_out.mkv");
    ASSERT_FALSE(ours.empty());
    const std::vector<double> kept = KeptPictures(PacketsOf(m_source), KeyPictureTimes(m_source).front(), m_outS);
    ASSERT_FALSE(kept.empty());
    const int frames = CountVideoFrames(ours);
    EXPECT_EQ(frames, static_cast<int>(kept.size()));
    double psnr = 0;
    const std::string last = PictureOf(ours, frames - 1, "out_last");
    ASSERT_FALSE(last.empty());
    const int expected = PictureShownAt(m_times, kept.back());
    EXPECT_EQ(NearestPicture(last, m_source, expected, psnr), expected);
    EXPECT_GT(psnr, 40.0);
    EXPECT_EQ(DecodeErrors(ours), "");
    EXPECT_EQ(m_engine->Report().Get().copyFromUs, AV_NOPTS_VALUE);
}
// The sound copied too: its packets are the source's own, a run of them
// from the one sounding at In to the one before Out; the part's length and
// the beeps' places hold as for converted sound, within a packet.
TEST_F(CopyCut, SoundCopiedBesideThePictureIsTheSourcesPacketsOfThePart)
{
    UseSource("copy_cut_src.mkv");
    const std::vector<ListedPacket> source = StreamPackets(m_source, "0:a:0");
    ASSERT_FALSE(source.empty());
    for (const auto& [muxer, name, hidden] :
         {std::tuple<const char*, const char*, bool>{"mp4", "copy_both.mp4", true}, {"matroska", "copy_both.mkv", false}}) {
        SCOPED_TRACE(name);
        const std::string ours = CopyPart(m_source, muxer, name, kCopyEncoderName);
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(Probe(ours, "stream=codec_name", "a:0"), Probe(m_source, "stream=codec_name", "a:0"));
        const std::vector<ListedPacket> got = StreamPackets(ours, "0:a:0");
        ASSERT_FALSE(got.empty());
        // The source's packets of the part: from the one sounding at In to
        // the last one starting before Out (the command line's listing has
        // its times from the file's start already).
        const auto secondsOf = [](const ListedPacket& p) {
            return static_cast<double>(p.ptsNum) / static_cast<double>(p.den);
        };
        auto from = source.begin();
        while (from + 1 != source.end() && secondsOf(*(from + 1)) <= m_inS + 1e-6)
            ++from;
        auto to = from;
        while (to != source.end() && secondsOf(*to) < m_outS - 1e-6)
            ++to;
        ASSERT_EQ(got.size(), static_cast<size_t>(to - from));
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].size, from[static_cast<std::ptrdiff_t>(i)].size) << "packet " << i;
            EXPECT_EQ(got[i].hash, from[static_cast<std::ptrdiff_t>(i)].hash) << "packet " << i;
        }
        CheckPictures(ours, Expect(hidden), hidden, std::string("both_") + muxer);
    }
}
} // namespace

LUMATRANS_DISPLAY_TEST_MAIN()
