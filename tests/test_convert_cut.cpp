// Converting a part of the input, [In, Out), with the marks set through the
// engine: the first picture is the source's picture shown at In, the last
// the one before Out; every soundtrack lasts Out - In (within an encoder
// frame) and keeps its beeps where the source has them; subtitle lines and
// chapters are cut at the marks. The expected pictures are found by ffprobe
// (the source's picture times) and compared with the ffmpeg command line's
// own decode of them; the command line's accurate cut (-ss -to -i) of the
// same part is measured beside ours.
#include "tests/support/convert_fixture.h"
#include "tests/support/display_main.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/media.h"
#include "tests/support/numbered_pictures.h"
#include "tests/support/sync_clip.h"
#include "tests/support/track_media.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

namespace {

constexpr int64_t kUs = AV_TIME_BASE;
// Beeps of 0.1 s, every 2 s from 1.2 s, on every soundtrack.
const char* const kBeeps = "aevalsrc='0.5*sin(2*PI*1000*t)*between(mod(t\\,2)\\,1.2\\,1.3)':s=48000:d=12";

// The beeps of kBeeps for a source of that many seconds.
std::string BeepsFor(int seconds)
{
    return "aevalsrc='0.5*sin(2*PI*1000*t)*between(mod(t\\,2)\\,1.2\\,1.3)':s=48000:d=" + std::to_string(seconds);
}

// The time of the picture shown at t (from the start).
double OnPicture(const std::string& path, double t)
{
    const std::vector<double> times = PictureTimes(path);
    const int n = PictureShownAt(times, t);
    return n >= 0 ? times[static_cast<size_t>(n)] : t;
}

struct CutCase {
    const char* name;
    const char* file;
    std::string args; // ffmpeg's arguments after the lavfi inputs
    double inS;       // the marks, from the input's start
    double outS;
};

std::string Sources(const char* rate, int seconds)
{
    return "-f lavfi -i testsrc=size=320x240:rate=" + std::string(rate) + ":duration=" + std::to_string(seconds) +
           " -f lavfi -i " + kBeeps + " ";
}

const std::vector<CutCase>& Cases()
{
    static const std::vector<CutCase> cases = {
        // In between two pictures: the one before it is shown at In.
        {"ntsc_rate", "cut_ntsc.mkv", Sources("30000/1001", 12) + "-c:v libx264 -g 60 -c:a aac", 5.02, 8.5},
        // Pictures of 1/25 s, then of 1/50 s from 6 s on.
        {"variable_rate", "cut_vfr.mkv",
         Sources("50", 12) + "-vf \"select='lt(t\\,6)*not(mod(n\\,2))+gte(t\\,6)'\" -fps_mode vfr -c:v libx264 "
                             "-g 50 -c:a aac",
         5.48, 7.3},
        // In on an I picture of an open GOP, whose leading B pictures
        // belong to the GOP before.
        {"mpeg2_open_gop", "cut_mpeg2.ts", Sources("25", 12) + "-c:v mpeg2video -g 15 -bf 2 -q:v 4 -c:a mp2", 4.8,
         7.6},
        // B pictures as references, a GOP of 2 s: In mid-GOP.
        {"h264_b_pyramid", "cut_bpyramid.mp4",
         Sources("25", 12) + "-c:v libx264 -g 50 -bf 3 -x264-params b-pyramid=normal -c:a aac", 5.4, 9.0},
    };
    return cases;
}

class CutFixture : public ConvertFixture {
protected:
    // Converts input [inS, outS) into matroska with the default encoders;
    // the output's path.
    std::string ConvertPart(const std::string& input, double inS, double outS, const std::string& name)
    {
        Open(input, "matroska");
        m_engine->SetInMark(static_cast<int64_t>(std::llround(inS * kUs)));
        m_engine->SetOutMark(static_cast<int64_t>(std::llround(outS * kUs)));
        std::string video, audio;
        DefaultEncoders(video, audio);
        const std::string ours = NewPath(name + ".mkv");
        if (Start(video.c_str(), audio.c_str(), ours) != 1) {
            ADD_FAILURE() << name << ": not started, reason " << static_cast<int>(m_engine->Report().Get().reason)
                          << " " << m_engine->Report().Get().ffmpegText;
            return {};
        }
        const std::optional<CRunStatus> status = Finish();
        EXPECT_EQ(status, CRunStatus::Done) << name << ": " << m_engine->Report().Get().ffmpegText;
        return status == CRunStatus::Done ? ours : std::string();
    }

    // The checks of a part against its source; figures printed beside the
    // command line's accurate cut of the same part. source: the file the
    // input carried (its own path for a FIFO).
    void CheckPart(const std::string& ours, const std::string& source, double inS, double outS, const char* name)
    {
        const std::vector<double> times = PictureTimes(source);
        ASSERT_FALSE(times.empty());
        const int first = PictureShownAt(times, inS);
        const int last = PictureShownAt(times, outS - 1e-4);
        ASSERT_GE(first, 0);
        const int frames = CountVideoFrames(ours);
        ASSERT_GT(frames, 1);

        double psnrFirst = 0, psnrLast = 0;
        const std::string firstPng = PictureOf(ours, 0, std::string(name) + "_first");
        const std::string lastPng = PictureOf(ours, frames - 1, std::string(name) + "_last");
        ASSERT_FALSE(firstPng.empty());
        ASSERT_FALSE(lastPng.empty());
        const int ourFirst = NearestPicture(firstPng, source, first, psnrFirst);
        const int ourLast = NearestPicture(lastPng, source, last, psnrLast);
        EXPECT_EQ(ourFirst, first) << "first picture";
        EXPECT_GT(psnrFirst, 30.0);
        EXPECT_EQ(ourLast, last) << "last picture";
        EXPECT_GT(psnrLast, 30.0);

        // The output's timeline starts at 0 and the sound lasts the part:
        // the samples the command line decodes from it (an encoder's
        // priming left out).
        const double length = outS - inS;
        const double audioFrame = LongestPacket(ours, "a:0");
        EXPECT_NEAR(FileStartTime(ours), 0.0, 0.005);
        EXPECT_NEAR(DecodedSoundSeconds(ours), length, audioFrame + 0.001);
        EXPECT_NEAR(StreamSpan(ours, "v:0"), length, times.size() > 1 ? times[1] - times[0] + 0.001 : 0.1);
        // The source's beeps inside the part, moved by In.
        std::vector<double> expected;
        const double sourceStart = FileStartTime(source);
        for (double b : BeepTimes(source))
            if (b - sourceStart > inS + 0.05 && b - sourceStart < outS - 0.05)
                expected.push_back(b - sourceStart - inS);
        ASSERT_FALSE(expected.empty());
        const std::vector<double> beeps = BeepTimes(ours);
        ASSERT_EQ(beeps.size(), expected.size());
        for (size_t i = 0; i < beeps.size(); ++i)
            EXPECT_NEAR(beeps[i], expected[i], 0.01) << "beep " << i;

        // The command line's accurate cut of the same part, for the record.
        char cut[64];
        std::snprintf(cut, sizeof cut, "-ss %.6f -to %.6f", inS, outS);
        const std::string cli = TestDir() + "/cli_" + name + ".mkv";
        if (RunCommand("ffmpeg -nostdin -v error -y " + std::string(cut) + " -i " + ShellQuote(source) +
                       " -c:v libx264 -c:a aac " + ShellQuote(cli)) == 0) {
            const int cliFrames = CountVideoFrames(cli);
            double cliPsnr = 0;
            const std::string cliFirst = PictureOf(cli, 0, std::string(name) + "_cli_first");
            const int cliFirstN = cliFirst.empty() ? -1 : NearestPicture(cliFirst, source, first, cliPsnr);
            std::printf("[figures] %s: In %.3f Out %.3f: expected pictures %d..%d; ours %d..%d (%d frames, sound "
                        "%.4f s); ffmpeg -ss -to -i: first picture %d, %d frames, sound %.4f s\n",
                        name, inS, outS, first, last, ourFirst, ourLast, frames, DecodedSoundSeconds(ours), cliFirstN,
                        cliFrames, DecodedSoundSeconds(cli));
        }
    }
};

class CutInputs : public CutFixture, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutInputs, PartIsPictureExactWithEverySoundtrackCutAlike)
{
    const CutCase& c = GetParam();
    const std::string input = MakeMedia(c.file, c.args);
    ASSERT_FALSE(input.empty());
    // Out on a picture, as the keys set it: the part's pictures then fill
    // its frames.
    const double outS = OnPicture(input, c.outS);
    const std::string ours = ConvertPart(input, c.inS, outS, c.name);
    ASSERT_FALSE(ours.empty());
    EXPECT_FALSE(m_engine->PartReadsFromStart());
    EXPECT_FALSE(m_engine->CutReadFromStart()) << "a file with an index is read from the keyframe before In";
    CheckPart(ours, input, c.inS, outS, c.name);
}

INSTANTIATE_TEST_SUITE_P(Inputs, CutInputs, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// A FIFO cannot be moved: the part is read from the start, as exact.
TEST_F(CutFixture, FifoInputIsCutExactlyFromItsStart)
{
    const CutCase& c = Cases().front();
    const std::string input = MakeMedia(c.file, c.args);
    ASSERT_FALSE(input.empty());
    std::ifstream file(input, std::ios::binary);
    std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(data.empty());
    const std::string fifo = NewFifo("cut_fifo.mkv");
    ASSERT_FALSE(fifo.empty());
    const size_t size = data.size();
    CFifoWriter writer(fifo, std::move(data), size);
    const double outS = OnPicture(input, c.outS);
    const std::string ours = ConvertPart(fifo, c.inS, outS, "fifo");
    ASSERT_FALSE(ours.empty());
    EXPECT_TRUE(m_engine->PartReadsFromStart());
    EXPECT_TRUE(m_engine->CutReadFromStart());
    CheckPart(ours, input, c.inS, outS, "fifo");
}

// A raw stream has no timestamps to move by: it is read from its start,
// its pictures counted from there.
TEST_F(CutFixture, RawStreamIsCutExactlyFromItsStart)
{
    const std::string input =
        MakeMedia("cut_raw.h264", "-f lavfi -i testsrc=size=320x240:rate=25:duration=12 -c:v libx264 -g 50 -bf 3");
    ASSERT_FALSE(input.empty());
    Open(input, "matroska");
    EXPECT_TRUE(m_engine->PartReadsFromStart());
    m_engine->SetInMark(5 * kUs);
    m_engine->SetOutMark(8 * kUs);
    std::string video, audio;
    DefaultEncoders(video, audio);
    const std::string ours = NewPath("raw.mkv");
    ASSERT_EQ(Start(video.c_str(), nullptr, ours), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    EXPECT_TRUE(m_engine->CutReadFromStart());
    ASSERT_EQ(CountVideoFrames(ours), 75);
    double psnr = 0;
    const std::string first = PictureOf(ours, 0, "raw_first");
    const std::string last = PictureOf(ours, 74, "raw_last");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(NearestPicture(first, input, 125, psnr), 125);
    EXPECT_EQ(NearestPicture(last, input, 199, psnr), 199);
}

// The marks keep In before Out, and a new open clears them.
TEST_F(CutFixture, MarksKeepInBeforeOutAndGoWithANewOpen)
{
    const std::string input = MakeMedia(Cases().front().file, Cases().front().args);
    ASSERT_FALSE(input.empty());
    Open(input, "matroska");
    EXPECT_FALSE(m_engine->HasMarks());
    m_engine->SetInMark(5 * kUs);
    m_engine->SetOutMark(8 * kUs);
    EXPECT_EQ(m_engine->InMarkUs(), 5 * kUs);
    EXPECT_EQ(m_engine->OutMarkUs(), 8 * kUs);
    EXPECT_EQ(m_engine->MarkedDurationUs(), 3 * kUs);
    m_engine->SetInMark(8 * kUs); // at Out: Out goes
    EXPECT_EQ(m_engine->InMarkUs(), 8 * kUs);
    EXPECT_EQ(m_engine->OutMarkUs(), AV_NOPTS_VALUE);
    m_engine->SetOutMark(6 * kUs); // before In: In goes
    EXPECT_EQ(m_engine->InMarkUs(), AV_NOPTS_VALUE);
    EXPECT_EQ(m_engine->OutMarkUs(), 6 * kUs);
    m_engine->SetInMark(2 * kUs);
    m_engine->ClearMarks();
    EXPECT_FALSE(m_engine->HasMarks());
    EXPECT_EQ(m_engine->MarkedDurationUs(), m_engine->InputDurationUs());
    m_engine->SetInMark(2 * kUs);
    Open(input, "matroska");
    EXPECT_FALSE(m_engine->HasMarks());
}

// Lines across a mark are cut at it, those outside left out; chapters
// outside are dropped, those across cut.
TEST_F(CutFixture, SubtitlesAndChaptersAreCutAtTheMarks)
{
    const std::string srt = TestDir() + "/cut_lines.srt";
    std::ofstream(srt) << "1\n00:00:01,000 --> 00:00:02,000\nbefore\n\n"
                          "2\n00:00:04,000 --> 00:00:06,000\nacross in\n\n"
                          "3\n00:00:06,500 --> 00:00:07,000\ninside\n\n"
                          "4\n00:00:07,500 --> 00:00:09,500\nacross out\n\n"
                          "5\n00:00:10,000 --> 00:00:11,000\nafter\n\n";
    const std::string meta = TestDir() + "/cut_chapters.txt";
    std::ofstream(meta) << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=3000\ntitle=one\n"
                           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3000\nEND=7000\ntitle=two\n"
                           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=7000\nEND=12000\ntitle=three\n";
    const std::string input = MakeMedia("cut_lines.mkv", Sources("25", 12) + "-i " + ShellQuote(srt) + " -i " +
                                                              ShellQuote(meta) +
                                                              " -map 0 -map 1 -map 2 -map_chapters 3 -c:v libx264 "
                                                              "-c:a aac -c:s srt");
    ASSERT_FALSE(input.empty());
    const std::string ours = ConvertPart(input, 5.0, 8.0, "lines");
    ASSERT_FALSE(ours.empty());
    // The source's lines as the command line reads them, cut by hand.
    const std::vector<Cue> source = ReadCues(input, 0);
    ASSERT_EQ(source.size(), 5u);
    const std::vector<Cue> expected = {{0.0, source[1].to - 5.0, "across in"},
                                       {source[2].from - 5.0, source[2].to - 5.0, "inside"},
                                       {source[3].from - 5.0, 3.0, "across out"}};
    const std::vector<Cue> cues = ReadCues(ours, 0);
    ASSERT_EQ(cues.size(), expected.size());
    // Within what a muxer moves the streams by (a few milliseconds).
    for (size_t i = 0; i < cues.size(); ++i) {
        EXPECT_EQ(cues[i].text, expected[i].text);
        EXPECT_NEAR(cues[i].from, expected[i].from, 0.005) << expected[i].text;
        EXPECT_NEAR(cues[i].to, expected[i].to, 0.005) << expected[i].text;
    }
    std::string chapters;
    RunCommand("ffprobe -v error -show_entries chapter=start_time,end_time -of csv=p=0 " + ShellQuote(ours),
               &chapters);
    // The marks count from the input's start (below 0 where an encoder's
    // priming is; FFmpeg 7 gives AAC's in matroska), the chapters' times
    // from 0: the boundary at 7 s is 7 - start - In into the part.
    char boundary[32];
    std::snprintf(boundary, sizeof boundary, "%.6f", std::llround((7.0 - FileStartTime(input) - 5.0) * 1000) / 1000.0);
    EXPECT_EQ(chapters, "0.000000," + std::string(boundary) + "\n" + boundary + ",3.000000\n");
}


// A line that begins before the keyframe the part is read from and lasts
// past In shows from the part's start, as one that begins after that
// keyframe does.
TEST_F(CutFixture, LineFromBeforeTheKeyframeReachesIntoThePart)
{
    const std::string srt = TestDir() + "/early_lines.srt";
    std::ofstream(srt) << "1\n00:00:01,000 --> 00:00:02,000\nbefore\n\n"
                          "2\n00:00:05,000 --> 00:00:08,000\nfrom before the keyframe\n\n"
                          "3\n00:00:06,500 --> 00:00:07,500\nafter the keyframe\n\n"
                          "4\n00:00:09,000 --> 00:00:10,000\ninside\n\n";
    // Keyframes every 3 s: the one before In (7 s) is at 6 s.
    const std::string input = MakeMedia("early_lines.mkv", Sources("25", 12) + "-i " + ShellQuote(srt) +
                                                               " -map 0 -map 1 -map 2 -c:v libx264 -g 75 "
                                                               "-keyint_min 75 -sc_threshold 0 -c:a aac -c:s srt");
    ASSERT_FALSE(input.empty());
    const std::vector<double> keys = KeyPictureTimes(input);
    ASSERT_EQ(PictureShownAt(keys, 7.0), 2) << "the keyframe before In is the one at 6 s";
    ASSERT_NEAR(keys[2], 6.0, 0.03);
    const std::string ours = ConvertPart(input, 7.0, 10.5, "early_lines_part");
    ASSERT_FALSE(ours.empty());
    EXPECT_FALSE(m_engine->CutReadFromStart());
    const std::vector<Cue> source = ReadCues(input, 0);
    ASSERT_EQ(source.size(), 4u);
    const std::vector<Cue> expected = {{0.0, source[1].to - 7.0, "from before the keyframe"},
                                       {0.0, source[2].to - 7.0, "after the keyframe"},
                                       {source[3].from - 7.0, source[3].to - 7.0, "inside"}};
    const std::vector<Cue> cues = ReadCues(ours, 0);
    ASSERT_EQ(cues.size(), expected.size());
    for (size_t i = 0; i < cues.size(); ++i) {
        EXPECT_EQ(cues[i].text, expected[i].text);
        EXPECT_NEAR(cues[i].from, expected[i].from, 0.005) << expected[i].text;
        EXPECT_NEAR(cues[i].to, expected[i].to, 0.005) << expected[i].text;
    }
}

// Out past the input's end: the part goes to the end.
TEST_F(CutFixture, OutPastTheEndConvertsToTheEnd)
{
    const CutCase& c = Cases().front();
    const std::string input = MakeMedia(c.file, c.args);
    ASSERT_FALSE(input.empty());
    const std::vector<double> times = PictureTimes(input);
    ASSERT_GT(times.size(), 2u);
    // Where the last picture ends.
    const double endS = times.back() + (times[1] - times[0]);
    const std::string ours = ConvertPart(input, 8.0, 30.0, "out_past_end");
    ASSERT_FALSE(ours.empty());
    CheckPart(ours, input, 8.0, endS, "out_past_end");
}

// In at or past the end of what the input holds (by the marks, or by a
// stated duration that is not true): nothing lies in the part, so the run
// is no success and leaves no file.
TEST_F(CutFixture, PartPastTheInputsEndLeavesNoFile)
{
    const CutCase& c = Cases().front();
    const std::string whole = MakeMedia(c.file, c.args);
    ASSERT_FALSE(whole.empty());
    // Half of the file, whose header still says it lasts 12 s.
    const std::string half = CutShort(whole, "cut_half.mkv", 0.5);
    ASSERT_FALSE(half.empty());
    const std::vector<double> halfTimes = PictureTimes(half);
    ASSERT_FALSE(halfTimes.empty());
    ASSERT_LT(halfTimes.back(), 8.0);
    struct PastEnd {
        const char* name;
        std::string input;
        double inS;
        double outS; // < 0: none
        bool audio;
    };
    const PastEnd cases[] = {
        {"in_and_out_past_end", whole, 20.0, 25.0, true},
        {"in_past_end_video_only", whole, 14.0, -1.0, false},
        {"duration_lied", half, 9.0, -1.0, true},
    };
    for (const PastEnd& p : cases) {
        SCOPED_TRACE(p.name);
        Open(p.input, "matroska");
        m_engine->SetInMark(static_cast<int64_t>(std::llround(p.inS * kUs)));
        if (p.outS >= 0)
            m_engine->SetOutMark(static_cast<int64_t>(std::llround(p.outS * kUs)));
        ASSERT_GT(m_engine->InputDurationUs(), 11 * kUs) << "what the header says";
        std::string video, audio;
        DefaultEncoders(video, audio);
        const std::string ours = NewPath(std::string(p.name) + ".mkv");
        ASSERT_EQ(Start(video.c_str(), p.audio ? audio.c_str() : nullptr, ours), 1);
        const std::optional<CRunStatus> status = Finish();
        ASSERT_TRUE(status.has_value());
        EXPECT_NE(*status, CRunStatus::Done) << "a part with nothing in it is no success";
        EXPECT_FALSE(FileExists(ours)) << "no file is left behind";
        const CEngineReport report = m_engine->Report().Get();
        EXPECT_NE(report.reason, CReason::ConvertFinished);
        EXPECT_NE(report.reason, CReason::None);
    }
}

// A hole in the picture at In (shorter than a jump taken for a
// discontinuity): the picture before it is shown at In, and the sound
// goes on as the file has it: none is held back once that picture has
// come, as the input is not moved back any more.
TEST_F(CutFixture, SoundIsNotHeldBackAcrossAHoleInThePicture)
{
    const std::string input = MakeMedia(
        "cut_hole.mkv", "-f lavfi -i testsrc=size=320x240:rate=25:duration=24 -f lavfi -i " + BeepsFor(24) +
                            " -vf \"select='lt(t\\,6)+gte(t\\,15)'\" -fps_mode vfr -c:v libx264 -g 50 -c:a aac");
    ASSERT_FALSE(input.empty());
    const double outS = OnPicture(input, 20.0);
    const std::string ours = ConvertPart(input, 8.0, outS, "hole");
    ASSERT_FALSE(ours.empty());
    EXPECT_FALSE(m_engine->CutReadFromStart());
    EXPECT_LT(m_engine->CutHeldSoundUs(), kUs / 2) << "sound held back until the picture after the hole";
    CheckPart(ours, input, 8.0, outS, "hole");
}

// The title's progress counts the part: the output's position, from 0 at
// In, against the part's length; a part that is a small share of the file.
TEST_F(CutFixture, ProgressCountsThePartFromZero)
{
    const std::string input =
        MakeMedia("cut_long.mkv", "-f lavfi -i testsrc=size=160x120:rate=25:duration=60 -f lavfi -i " + BeepsFor(60) +
                                      " -c:v libx264 -c:a aac");
    ASSERT_FALSE(input.empty());
    Open(input, "matroska");
    m_engine->SetInMark(50 * kUs);
    m_engine->SetOutMark(55 * kUs);
    const int64_t partUs = 5 * kUs;
    EXPECT_EQ(m_engine->MarkedDurationUs(), partUs);
    std::string video, audio;
    DefaultEncoders(video, audio);
    const std::string ours = NewPath("progress.mkv");
    ASSERT_EQ(Start(video.c_str(), audio.c_str(), ours), 1);
    // What the dialog reads while the run goes on.
    std::vector<int64_t> seen;
    bool finished = false;
    for (int i = 0; i < 240000 && !finished; ++i) {
        finished = m_notify.WaitFor(WM_CONVERT_FINISHED, m_finishedBefore + 1, 1);
        seen.push_back(m_engine->OutputPositionUs());
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(m_engine->StopConversion(), 1);
    ASSERT_EQ(m_engine->ConversionStatus(), CRunStatus::Done);
    // Never more than the part (and the last sound frame's end past Out).
    const int64_t slackUs = static_cast<int64_t>(LongestPacket(ours, "a:0") * kUs) + 1000;
    for (const int64_t us : seen)
        ASSERT_LE(us, partUs + slackUs) << "the position counts the part from its start";
    // At the end it reaches the part's length: 100 %.
    const int64_t endUs = m_engine->OutputPositionUs();
    EXPECT_GE(endUs, partUs - 1000);
    EXPECT_LE(endUs, partUs + slackUs);
    EXPECT_EQ(m_engine->MarkedDurationUs(), partUs);
    EXPECT_FALSE(m_engine->CutReadFromStart());
}

} // namespace

LUMATRANS_DISPLAY_TEST_MAIN()
