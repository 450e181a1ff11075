// Converted files look and sound as the ffmpeg command line makes them from
// the same input with the same encoders: display aspect, frame rate and
// picture count of anamorphic and NTSC-rate material, and the loudness of a
// 5.1 downmix. Expected values come from the inputs (their stated aspect and
// rate) and from the command line's own conversion.
#include "tests/support/convert_fixture.h"
#include "tests/support/display_main.h"
#include "tests/support/media.h"

#include <cmath>
#include <cstdlib>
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

// The same conversion by the command line: same muxer, same encoders.
std::string CommandLine(const std::string& input, const char* muxer, const std::string& video,
                        const std::string& audio, const std::string& ext)
{
    const std::string out = TestDir() + "/cli_" + std::to_string(std::rand()) + "." + ext;
    std::string cmd = "ffmpeg -nostdin -v error -y -i " + ShellQuote(input);
    cmd += video.empty() ? " -vn" : " -c:v " + video;
    cmd += audio.empty() ? " -an" : " -c:a " + audio + " -ac 2";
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

class ConvertFidelity : public ConvertFixture {};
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
        ASSERT_EQ(Finish(), 0);
        const std::string cli = CommandLine(input, r.muxer, video, "", r.ext);
        ASSERT_FALSE(cli.empty());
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
    ASSERT_EQ(Finish(), 0);
    const std::string cli = CommandLine(input, "avi", "", "libmp3lame", "avi");
    ASSERT_FALSE(cli.empty());
    const std::vector<double> ours = ChannelLevels(out), theirs = ChannelLevels(cli);
    ASSERT_EQ(theirs.size(), 2u);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t c = 0; c < ours.size(); ++c)
        EXPECT_NEAR(ours[c], theirs[c], 1.0) << "channel " << c;
}

LUMATRANS_DISPLAY_TEST_MAIN()
