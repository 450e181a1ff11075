// Converted files look and sound as the ffmpeg command line makes them from
// the same input with the same encoders: display aspect, frame rate and
// picture count of anamorphic and NTSC-rate material, and the loudness of a
// 5.1 downmix. Expected values come from the inputs (their stated aspect and
// rate) and from the command line's own conversion.
#include "tests/support/convert_fixture.h"
#include "tests/support/display_main.h"
#include "tests/support/media.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

std::string First(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

double Ratio(const std::string& text, char sep)
{
    const size_t at = text.find(sep);
    if (at == std::string::npos)
        return std::atof(text.c_str());
    const double den = std::atof(text.c_str() + at + 1);
    return den > 0 ? std::atof(text.c_str()) / den : 0.0;
}

// Width x sample aspect / height of the first video stream, by ffprobe;
// an unset sample aspect counts as square pixels.
double DisplayAspect(const std::string& path)
{
    std::istringstream rows(Probe(path, "stream=width,height,sample_aspect_ratio", "v:0"));
    std::string w, h, sar;
    std::getline(rows, w);
    std::getline(rows, h);
    std::getline(rows, sar);
    double pixel = Ratio(sar, ':');
    if (!(pixel > 0))
        pixel = 1.0;
    const double height = std::atof(h.c_str());
    return height > 0 ? std::atof(w.c_str()) * pixel / height : 0.0;
}

double FrameRate(const std::string& path)
{
    return Ratio(First(Probe(path, "stream=avg_frame_rate", "v:0")), '/');
}

int Frames(const std::string& path)
{
    return std::atoi(First(Probe(path, "stream=nb_read_frames -count_frames", "v:0")).c_str());
}

// The same conversion by the command line: same muxer, same encoders (with
// the encoder options given in extra).
std::string CommandLine(const std::string& input, const char* muxer, const std::string& video,
                        const std::string& audio, const std::string& ext, const std::string& extra = "")
{
    const std::string out = TestDir() + "/cli_" + std::to_string(std::rand()) + "." + ext;
    std::string cmd = "ffmpeg -nostdin -v error -y -i " + ShellQuote(input) + " " + extra;
    cmd += video.empty() ? " -vn" : " -c:v " + video;
    cmd += audio.empty() ? " -an" : " -c:a " + audio + " -ac 2";
    cmd += " -sn";
    cmd += std::string(" -f ") + muxer + " " + ShellQuote(out);
    return RunCommand(cmd) == 0 ? out : std::string();
}

// Mean volume in dB of each channel of the first audio stream, by ffmpeg's
// astats over the whole file.
std::vector<double> ChannelLevels(const std::string& path)
{
    std::string out;
    RunCommand("ffmpeg -nostdin -v info -i " + ShellQuote(path) +
                   " -map 0:a:0 -af astats=measure_overall=none:measure_perchannel=RMS_level -f null - 2>&1",
               &out);
    std::vector<double> levels;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("RMS level dB: ");
        if (at != std::string::npos)
            levels.push_back(std::atof(line.c_str() + at + 14));
    }
    return levels;
}

// A container, and the command line's options for our fixed video rules.
struct CliRow {
    const char* muxer;
    const char* ext;
    const char* cli;
};

class ConvertFidelity : public ConvertFixture {
protected:
    // input converted into row's container with its default encoders, by
    // us (out) and by the command line (cli).
    void ConvertBoth(const std::string& input, const CliRow& row, std::string& video, std::string& out,
                     std::string& cli)
    {
        Open(input, row.muxer);
        std::string audio;
        DefaultEncoders(video, audio);
        out = NewPath(std::string("both_out.") + row.ext);
        ASSERT_EQ(Start(video.c_str(), audio.c_str(), out), 1);
        ASSERT_EQ(Finish(), CRunStatus::Done);
        cli = CommandLine(input, row.muxer, video, audio, row.ext, row.cli);
        ASSERT_FALSE(cli.empty());
    }
};
} // namespace

// Anamorphic PAL and NTSC material and film and NTSC rates through the
// containers whose encoders fix a size or a rate: the output shows the
// source's display aspect, keeps its standard rate, and has as many
// pictures as the command line's output.
TEST_F(ConvertFidelity, AspectRateAndPicturesAsTheSourceHasThem)
{
    struct Row {
        const char* name;
        const char* source; // lavfi video, 3 s
        double aspect;      // the display aspect the source states
        double rate;        // the rate the output keeps
        const char* muxer;
        const char* ext;
        double slack = 0.01; // of the aspect: what the encoder can code
    };
    // MPEG-1 codes its pixels' aspect from a table of 14: at its fixed
    // 352x288 the nearest to 16:9 is 1.815 (2.1 % wide), to 4:3 1.33.
    const Row rows[] = {
        {"pal_wide", "testsrc=s=720x576:r=25:d=3,setsar=64/45", 16.0 / 9, 25, "mp4", "mp4"},
        {"pal_wide", "testsrc=s=720x576:r=25:d=3,setsar=64/45", 16.0 / 9, 25, "avi", "avi"},
        {"pal_wide", "testsrc=s=720x576:r=25:d=3,setsar=64/45", 16.0 / 9, 25, "dvd", "vob"},
        {"pal_wide", "testsrc=s=720x576:r=25:d=3,setsar=64/45", 16.0 / 9, 25, "mpeg", "mpg", 0.025},
        {"ntsc", "testsrc=s=720x480:r=30000/1001:d=3,setsar=8/9", 4.0 / 3, 30000.0 / 1001, "dvd", "vob"},
        {"ntsc", "testsrc=s=720x480:r=30000/1001:d=3,setsar=8/9", 4.0 / 3, 30000.0 / 1001, "mpeg", "mpg"},
        {"ntsc", "testsrc=s=720x480:r=30000/1001:d=3,setsar=8/9", 4.0 / 3, 30000.0 / 1001, "mpegts", "ts"},
        {"film", "testsrc=s=640x360:r=24000/1001:d=3", 16.0 / 9, 24000.0 / 1001, "svcd", "vob"},
        {"film", "testsrc=s=640x360:r=24000/1001:d=3", 16.0 / 9, 24000.0 / 1001, "vob", "vob"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " into " + r.muxer);
        const std::string input =
            MakeMedia(std::string(r.name) + ".mkv", std::string("-f lavfi -i ") + r.source + " -c:v ffv1");
        ASSERT_NEAR(DisplayAspect(input), r.aspect, 0.01) << "the source is not what the row says";
        Open(input, r.muxer);
        std::string video, audio;
        DefaultEncoders(video, audio);
        const std::string out = NewPath(std::string("fidelity_") + r.name + "." + r.ext);
        ASSERT_EQ(Start(video.c_str(), nullptr, out), 1);
        ASSERT_EQ(Finish(), CRunStatus::Done);
        const std::string cli = CommandLine(input, r.muxer, video, "", r.ext);
        ASSERT_FALSE(cli.empty());
        std::printf("%s into %s (%s): aspect %.3f (source %.3f, command line %.3f), %.3f fps, %d pictures "
                    "(command line %d)\n",
                    r.name, r.muxer, video.c_str(), DisplayAspect(out), r.aspect, DisplayAspect(cli), FrameRate(out),
                    Frames(out), Frames(cli));
        EXPECT_NEAR(DisplayAspect(out), r.aspect, r.slack * r.aspect) << video;
        EXPECT_NEAR(FrameRate(out), r.rate, 0.01) << video;
        EXPECT_NEAR(Frames(out), Frames(cli), 1) << video;
    }
}

// 5.1 AAC downmixed into MP3 (an encoder that lists only planar formats):
// each channel as loud as in the command line's downmix.
TEST_F(ConvertFidelity, SurroundDownmixAsLoudAsTheCommandLines)
{
    const std::string input =
        MakeMedia("surround.m4a", "-f lavfi -i aevalsrc='0.3*sin(2*PI*440*t)|0.3*sin(2*PI*550*t)|"
                                  "0.3*sin(2*PI*660*t)|0.1*sin(2*PI*60*t)|0.2*sin(2*PI*770*t)|"
                                  "0.2*sin(2*PI*880*t):c=5.1:s=48000:d=2' -c:a aac");
    Open(input, "avi");
    const std::string out = NewPath("surround.avi");
    ASSERT_EQ(Start(nullptr, "libmp3lame", out), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    const std::string cli = CommandLine(input, "avi", "", "libmp3lame", "avi");
    ASSERT_FALSE(cli.empty());
    const std::vector<double> ours = ChannelLevels(out), theirs = ChannelLevels(cli);
    ASSERT_EQ(theirs.size(), 2u);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t c = 0; c < ours.size(); ++c) {
        std::printf("5.1 into libmp3lame, channel %zu: %.2f dB RMS (command line %.2f dB)\n", c, ours[c], theirs[c]);
        EXPECT_NEAR(ours[c], theirs[c], 1.0) << "channel " << c;
    }
}

namespace {
// The tone of one of a file's audio streams (the first unless said), in
// Hz, from the rising zero crossings of its first channel as the command
// line decodes it.
double ToneHz(const std::string& path, int audioIndex = 0)
{
    std::string raw;
    if (RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -map 0:a:" + std::to_string(audioIndex) +
                       " -ac 1 -ar 48000 -f s16le -",
                   &raw) != 0 ||
        raw.size() < 4)
        return 0.0;
    const auto sample = [&raw](size_t i) {
        return static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
    };
    const size_t n = raw.size() / 2;
    long crossings = 0;
    for (size_t i = 1; i < n; ++i)
        if (sample(i - 1) < 0 && sample(i) >= 0)
            ++crossings;
    return crossings * 48000.0 / static_cast<double>(n);
}
} // namespace

// The soundtrack marked default keeps its mark: here the second of two, a
// tone an octave above the first's. Both go into MP4, in the input's order.
TEST_F(ConvertFidelity, TheSoundtrackMarkedDefault)
{
    const std::string input = MakeMedia(
        "two_tracks.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=2 -f lavfi -i sine=f=440:d=2 -f lavfi -i "
                          "sine=f=880:d=2 -map 0 -map 1 -map 2 -c:v mpeg4 -c:a aac -disposition:a:0 0 "
                          "-disposition:a:1 default");
    ASSERT_FALSE(input.empty());
    ASSERT_NEAR(ToneHz(input), 440.0, 22.0) << "the first track is not what the clip says";
    Open(input, "mp4");
    const std::string out = NewPath("default_track.mp4");
    ASSERT_EQ(Start(nullptr, "aac", out), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    // An octave apart: 5 % tells them apart.
    EXPECT_NEAR(ToneHz(out, 0), 440.0, 22.0);
    EXPECT_NEAR(ToneHz(out, 1), 880.0, 44.0);
    EXPECT_EQ(Probe(out, "stream_disposition=default", "a:0"), "0");
    EXPECT_EQ(Probe(out, "stream_disposition=default", "a:1"), "1");
}

// A subtitle stream that begins before the sound and pictures does not
// move the timeline: no held first picture for its lead, as many pictures
// as the command line makes.
TEST_F(ConvertFidelity, AnEarlierSubtitleDoesNotLengthenTheOutput)
{
    const std::string subs = TestDir() + "/early.srt";
    std::ofstream(subs) << "1\n00:00:00,000 --> 00:00:00,500\nHello\n";
    const std::string input = MakeMedia(
        "late_av.mkv", "-i " + ShellQuote(subs) +
                           " -itsoffset 0.3 -f lavfi -i testsrc=s=160x120:r=25:d=1 -itsoffset 0.3 -f lavfi -i "
                           "sine=d=1 -map 1 -map 2 -map 0 -c:v mpeg4 -c:a aac -c:s srt");
    ASSERT_FALSE(input.empty());
    ASSERT_LT(std::atof(First(Probe(input, "stream=start_time", "s:0")).c_str()), 0.1);
    for (const char* muxer : {"avi", "matroska"}) {
        SCOPED_TRACE(muxer);
        Open(input, muxer);
        const std::string ext = std::strcmp(muxer, "avi") == 0 ? "avi" : "mkv";
        const std::string out = NewPath("late_av_out." + ext);
        ASSERT_EQ(Start("mpeg4", "aac", out), 1);
        ASSERT_EQ(Finish(), CRunStatus::Done);
        const std::string cli = CommandLine(input, muxer, "mpeg4", "aac", ext);
        ASSERT_FALSE(cli.empty());
        EXPECT_NEAR(Frames(out), Frames(cli), 1);
        EXPECT_NEAR(Frames(out), 25, 1); // the clip's pictures
    }
}

// Pictures that begin a few milliseconds after the sound go on the first
// frame, as the command line puts them: no black first picture in the
// containers whose streams must begin together, nor one picture too many.
TEST_F(ConvertFidelity, APictureAFewMillisecondsLateIsOnTheFirstFrame)
{
    const std::string input = MakeMedia(
        "video_12ms_late.ts", "-f lavfi -i sine=d=1 -itsoffset 0.012 -f lavfi -i color=c=white:s=160x120:r=25:d=1 "
                              "-map 1 -map 0 -c:v mpeg2video -q:v 2 -c:a mp2");
    ASSERT_FALSE(input.empty());
    for (const char* muxer : {"avi", "dvd", "mp4"}) {
        SCOPED_TRACE(muxer);
        Open(input, muxer);
        std::string video, audio;
        DefaultEncoders(video, audio);
        const std::string ext = std::strcmp(muxer, "dvd") == 0 ? "vob" : muxer;
        const std::string out = NewPath("late_12ms." + ext);
        ASSERT_EQ(Start(video.c_str(), audio.c_str(), out), 1);
        ASSERT_EQ(Finish(), CRunStatus::Done);
        std::string first;
        ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(out) +
                                 " -frames:v 1 -vf scale=8:8 -pix_fmt gray -f rawvideo -",
                             &first),
                  0);
        ASSERT_EQ(first.size(), 64u);
        double mean = 0;
        for (char c : first)
            mean += static_cast<uint8_t>(c) / 64.0;
        EXPECT_GT(mean, 200.0) << video << ": the first picture is not the white one";
        const std::string cli = CommandLine(input, muxer, video, audio, ext);
        ASSERT_FALSE(cli.empty());
        EXPECT_NEAR(Frames(out), Frames(cli), 1) << video;
    }
}

namespace {
// The longest run of packets of one kind (video, audio) in the file's order.
std::map<std::string, int> LongestRuns(const std::string& path)
{
    std::string text;
    RunCommand("ffprobe -v error -show_entries packet=codec_type -of csv=p=0 " + ShellQuote(path), &text);
    std::map<std::string, int> longest;
    std::string previous;
    int run = 0;
    std::istringstream lines(text);
    for (std::string kind; std::getline(lines, kind);) {
        run = kind == previous ? run + 1 : 1;
        previous = kind;
        longest[kind] = std::max(longest[kind], run);
    }
    return longest;
}

// Seconds of sound the command line decodes in the half second after a
// seek to `at` seconds.
double SoundAfterSeek(const std::string& path, double at)
{
    std::string pcm;
    RunCommand("ffmpeg -nostdin -v error -ss " + std::to_string(at) + " -i " + ShellQuote(path) +
                   " -t 0.5 -map 0:a:0 -ac 1 -ar 8000 -f s16le -",
               &pcm);
    return static_cast<double>(pcm.size()) / (2 * 8000);
}
} // namespace

// A broadcast clip into the program stream containers: sound and pictures
// interleaved as in the command line's file with the same encoder
// parameters (the longest run of one kind's packets at most one longer),
// and a seek into the file finds sound.
TEST_F(ConvertFidelity, ProgramStreamsInterleaveAndASeekFindsSound)
{
    const CliRow rows[] = {
        {"dvd", "vob", "-q:v 6 -bf 2 -g 12 -b:v 1150k"},
        {"vob", "vob", "-q:v 6 -bf 2 -g 12 -b:v 1150k"},
        {"mpeg", "mpg", "-s 352x288 -sws_flags fast_bilinear -q:v 6 -bf 2 -g 12 -mbd rd -b:v 800k"},
    };
    const std::string input = MakeMedia(
        "broadcast.ts", "-f lavfi -i testsrc2=s=1440x1080:r=25:d=3,setsar=4/3 -f lavfi -i sine=f=440:r=48000:d=3 "
                        "-c:v mpeg2video -q:v 4 -c:a mp2 -ac 2");
    ASSERT_FALSE(input.empty());
    ASSERT_NEAR(DisplayAspect(input), 16.0 / 9, 0.01) << "the clip is not anamorphic 16:9";
    for (const CliRow& r : rows) {
        SCOPED_TRACE(r.muxer);
        std::string video, out, cli;
        ConvertBoth(input, r, video, out, cli);
        if (HasFatalFailure())
            return;
        auto ours = LongestRuns(out), theirs = LongestRuns(cli);
        const double sound = SoundAfterSeek(out, 1.0), cliSound = SoundAfterSeek(cli, 1.0);
        std::printf("broadcast into %s (%s): longest runs video %d audio %d (command line %d, %d); "
                    "%.2f s of sound after a seek to 1 s (command line %.2f s)\n",
                    r.muxer, video.c_str(), ours["video"], ours["audio"], theirs["video"], theirs["audio"], sound,
                    cliSound);
        ASSERT_GT(theirs["audio"], 0);
        EXPECT_LE(ours["video"], theirs["video"] + 1);
        EXPECT_LE(ours["audio"], theirs["audio"] + 1);
        EXPECT_GE(sound, 0.45);
    }
}

// A film whose pictures start 21 ms (half a frame) after its sound: every
// picture is kept, in its place (as many as the source has, each as close
// to the source's picture of its number as in the command line's file with
// the same encoder parameters), the first not shown later than the source
// shows it.
TEST_F(ConvertFidelity, AHalfFrameLateStartKeepsEveryPicture)
{
    const CliRow rows[] = {
        {"mp4", "mp4", "-g 12 -motion-est tesa"},
        {"matroska", "mkv", "-g 12 -motion-est tesa"},
        {"avi", "avi", "-q:v 6 -bf 2 -g 12 -flags +mv4+qpel"},
    };
    const std::string input = MakeMedia(
        "film_half_frame.mkv", "-f lavfi -i testsrc2=s=320x240:r=24000/1001:d=3 -f lavfi -i sine=d=3 "
                               "-vf settb=1/1000,setpts=PTS+21 -fps_mode passthrough -enc_time_base:v 1/1000 "
                               "-c:v libx264 -pix_fmt yuv420p -c:a flac");
    ASSERT_FALSE(input.empty());
    const double videoStart = std::atof(First(Probe(input, "stream=start_time", "v:0")).c_str());
    ASSERT_NEAR(videoStart, 0.021, 0.0005) << "the clip's pictures do not start half a frame late";
    const int pictures = Frames(input);
    ASSERT_EQ(pictures, 72);
    // Each picture against the source's of the same number.
    const std::string inOrder = "settb=1/100,setpts=N";
    for (const CliRow& r : rows) {
        SCOPED_TRACE(r.muxer);
        std::string video, out, cli;
        ConvertBoth(input, r, video, out, cli);
        if (HasFatalFailure())
            return;
        const double psnr = Psnr(out, input, inOrder), cliPsnr = Psnr(cli, input, inOrder);
        const double start = std::atof(First(Probe(out, "stream=start_time", "v:0")).c_str());
        std::printf("half-frame start into %s (%s): %d pictures (source %d, command line %d), first at %.3f s, "
                    "PSNR %.2f dB (command line %.2f dB)\n",
                    r.muxer, video.c_str(), Frames(out), pictures, Frames(cli), start, psnr, cliPsnr);
        EXPECT_EQ(Frames(out), pictures) << video;
        EXPECT_NEAR(Frames(out), Frames(cli), 1) << video;
        EXPECT_LE(start, videoStart + 0.001) << "the first picture is shown late";
        EXPECT_GE(psnr, cliPsnr - 1.0) << video;
    }
}

// Chapters reach the containers that store them, at the marks and with the
// titles the command line gives them.
TEST_F(ConvertFidelity, ChaptersAsTheCommandLineCopiesThem)
{
    const std::string marks = TestDir() + "/chapters.txt";
    {
        std::ofstream f(marks);
        f << ";FFMETADATA1\n";
        for (int i = 0; i < 3; ++i)
            f << "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" << i * 1000 << "\nEND=" << (i + 1) * 1000
              << "\ntitle=Part " << i + 1 << "\n";
    }
    const std::string input =
        MakeMedia("chapters.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=3 -i " + ShellQuote(marks) +
                                      " -map 0 -map_chapters 1 -c:v mpeg4");
    ASSERT_FALSE(input.empty());
    const std::string entries = "chapter=start_time,end_time:chapter_tags=title";
    ASSERT_NE(Probe(input, entries).find("Part 3"), std::string::npos) << "the clip has no chapters";
    for (const char* muxer : {"matroska", "mp4"}) {
        SCOPED_TRACE(muxer);
        Open(input, muxer);
        std::string video, audio;
        DefaultEncoders(video, audio);
        const std::string ext = std::strcmp(muxer, "mp4") == 0 ? "mp4" : "mkv";
        const std::string out = NewPath("chapters_out." + ext);
        ASSERT_EQ(Start(video.c_str(), nullptr, out), 1);
        ASSERT_EQ(Finish(), CRunStatus::Done);
        const std::string cli = CommandLine(input, muxer, video, "", ext);
        ASSERT_FALSE(cli.empty());
        EXPECT_EQ(Probe(out, entries), Probe(cli, entries));
    }
}

LUMATRANS_DISPLAY_TEST_MAIN()
