// What the video area shows during a conversion: no more pictures a second
// than the screen refreshes or the video has, the newest picture at the
// end, and a snapshot taken meanwhile holds a converted picture. The
// converted file keeps every picture all the same.
#include "tests/support/convert_fixture.h"
#include "tests/support/display_main.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/media.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

namespace {
using Rgb = std::array<double, 3>;

// A clip whose every picture has one colour of its own: red turned round
// the colour circle once a second.
std::string HueClip(const std::string& name, int seconds, const std::string& size = "176x144")
{
    return MakeMedia(name, "-f lavfi -i color=c=red:s=" + size + ":r=25:d=" + std::to_string(seconds) +
                               ",hue=H=2*PI*t -c:v mpeg4 -q:v 2");
}

// The mean colour of every picture of a file as the ffmpeg command line
// decodes it (shrunk: the pictures are of one colour).
std::vector<Rgb> FramesMeanColours(const std::string& path)
{
    constexpr int kW = 16, kH = 12;
    std::string raw;
    if (RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -vf scale=" + std::to_string(kW) + ":" +
                       std::to_string(kH) + " -pix_fmt rgb24 -f rawvideo -",
                   &raw) != 0)
        return {};
    std::vector<Rgb> colours;
    const size_t frameBytes = kW * kH * 3;
    for (size_t at = 0; at + frameBytes <= raw.size(); at += frameBytes) {
        Rgb sum{};
        for (size_t i = 0; i < frameBytes; ++i)
            sum[i % 3] += static_cast<uint8_t>(raw[at + i]);
        for (double& c : sum)
            c /= kW * kH;
        colours.push_back(sum);
    }
    return colours;
}

// Mean colour of the picture in RGB24 rows from firstRow to the end: the
// black bars beside a picture of another shape than the area's are left
// out (no picture of these clips is black); black when all is.
Rgb MeanBelow(const std::vector<uint8_t>& rgb, int w, int h, int firstRow)
{
    Rgb sum{};
    double n = 0;
    for (int y = firstRow; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            if (p[0] <= 8 && p[1] <= 8 && p[2] <= 8)
                continue;
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            ++n;
        }
    for (double& c : sum)
        c = n > 0 ? c / n : 0.0;
    return sum;
}

double Distance(const Rgb& a, const Rgb& b)
{
    double d = 0;
    for (int c = 0; c < 3; ++c)
        d = std::max(d, std::fabs(a[c] - b[c]));
    return d;
}

// The area shows pictures in 16-bit colour: this far off is the same colour.
constexpr double kSameColour = 10.0;

class ConvertDisplay : public ConvertFixture {
protected:
    int BelowMark() const { return m_engine->WatermarkRect().y + m_engine->WatermarkRect().h; }
};
} // namespace

TEST_F(ConvertDisplay, ShowsNoMorePicturesThanTheScreenOrTheVideoHasAndTheFileKeepsThemAll)
{
    // Conversions run faster than real time: a 50 fps clip into a 10 Hz
    // screen is capped by the screen, a 12 fps clip into a 60 Hz screen by
    // the video's own rate.
    struct Case {
        const char* name;
        int fps;
        int seconds;
        double screenHz;
        double cap;
    };
    for (const Case& c : {Case{"v50.mkv", 50, 4, 10.0, 10.0}, Case{"v12.mkv", 12, 20, 60.0, 12.0}}) {
        SCOPED_TRACE(c.name);
        const std::string input = MakeMedia(c.name, "-f lavfi -i testsrc=s=176x144:r=" + std::to_string(c.fps) +
                                                        ":d=" + std::to_string(c.seconds) + " -c:v mpeg4 -q:v 4");
        Open(input, "matroska");
        m_engine->SetDisplayRefreshRate(c.screenHz);
        const std::string out = NewPath(std::string("capped-") + c.name);
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_EQ(Start("mpeg4", nullptr, out), 1);
        ASSERT_EQ(Finish(), CRunStatus::Done);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

        const int shown = m_engine->ConvertShownPictures();
        EXPECT_GE(shown, 1);
        EXPECT_LE(shown, 1 + static_cast<int>(seconds * c.cap)) << "in " << seconds << " s";

        // Every picture is in the file: its rate times the input's duration.
        const std::string rate = Probe(out, "stream=avg_frame_rate", "v:0");
        const size_t slash = rate.find('/');
        ASSERT_NE(slash, std::string::npos) << rate;
        const double fps = std::atof(rate.substr(0, slash).c_str()) / std::atof(rate.substr(slash + 1).c_str());
        const double duration = std::atof(Probe(input, "format=duration").c_str());
        ASSERT_GT(fps, 0.0);
        ASSERT_GT(duration, 0.0);
        EXPECT_EQ(CountVideoFrames(out), static_cast<int>(std::lround(duration * fps)));
    }
}

// Pictures made larger for the area, and pictures shown at half their size
// or less (halved first).
TEST_F(ConvertDisplay, TheAreaEndsOnTheNewestPicture)
{
    for (const char* size : {"176x144", "704x576"}) {
        SCOPED_TRACE(size);
        const std::string input = HueClip(std::string("hue2_") + size + ".mkv", 2, size);
        Open(input, "matroska");
        // A slow screen: the last pictures come while the one before is
        // still up, and the newest must follow at the end all the same.
        m_engine->SetDisplayRefreshRate(2.0);
        const std::string out = NewPath(std::string("newest_") + size + ".mkv");
        ASSERT_EQ(Start("mpeg4", nullptr, out), 1);
        ASSERT_EQ(Finish(), CRunStatus::Done);

        const std::vector<Rgb> frames = FramesMeanColours(out);
        ASSERT_EQ(frames.size(), 50u);
        // The check can tell the last picture from the one before it.
        ASSERT_GT(Distance(frames[49], frames[48]), 2 * kSameColour);

        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        ASSERT_TRUE(m_engine->ReadVideoArea(rgb, w, h));
        const Rgb area = MeanBelow(rgb, w, h, BelowMark());
        EXPECT_LT(Distance(area, frames[49]), kSameColour)
            << "area " << area[0] << "," << area[1] << "," << area[2] << " last " << frames[49][0] << ","
            << frames[49][1] << "," << frames[49][2];
    }
}

// The input comes through a FIFO whose second half is held back until the
// snapshot is taken: the conversion cannot end before it, however slow the
// screen.
TEST_F(ConvertDisplay, ASnapshotWhileConvertingHoldsAConvertedPicture)
{
    const std::string input = HueClip("hue10.mkv", 10);
    std::ifstream file(input, std::ios::binary);
    std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(data.empty());
    const std::string fifo = NewFifo("hue10_fifo.mkv");
    ASSERT_FALSE(fifo.empty());
    const size_t half = data.size() / 2;
    CFifoWriter writer(fifo, std::move(data), half);
    Open(fifo, "matroska");
    const std::string shot = TestDir() + "/during.png";
    m_engine->SetSnapshotChooser([&shot](const std::string&) { return std::optional<std::string>(shot); });
    const std::string out = NewPath("snapshot.mkv");
    ASSERT_EQ(Start("mpeg4", nullptr, out), 1);
    // A converted picture on screen. One is all the input's first half is
    // sure to give: on a busy machine the area may show only the newest of
    // the pictures converted before the input stalls. The bound only
    // catches a hang.
    const auto waitFrom = std::chrono::steady_clock::now();
    while (m_engine->ConvertShownPictures() < 1 && m_engine->Converting() &&
           std::chrono::steady_clock::now() - waitFrom < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(m_engine->ConvertShownPictures(), 1) << "no converted picture shown";
    const bool during = m_engine->Converting();
    ASSERT_EQ(m_engine->TakeSnapshot(), 1);
    writer.Finish();
    m_engine->StopConversion();
    EXPECT_TRUE(during) << "the conversion ended before the snapshot";

    // The PNG, read by the ffmpeg command line, has the colour of one of the
    // input's pictures below the watermark.
    std::string raw;
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(shot) + " -pix_fmt rgb24 -f rawvideo -", &raw),
              0);
    const int w = m_engine->AreaWidth(), h = m_engine->AreaHeight();
    ASSERT_EQ(raw.size(), static_cast<size_t>(w) * h * 3);
    const Rgb picture = MeanBelow(std::vector<uint8_t>(raw.begin(), raw.end()), w, h, BelowMark());
    double nearest = 1e9;
    for (const Rgb& frame : FramesMeanColours(input))
        nearest = std::min(nearest, Distance(picture, frame));
    EXPECT_LT(nearest, kSameColour) << "snapshot " << picture[0] << "," << picture[1] << "," << picture[2];
    EXPECT_GT(picture[0] + picture[1] + picture[2], 100.0); // not the black idle picture
}

LUMATRANS_DISPLAY_TEST_MAIN()
