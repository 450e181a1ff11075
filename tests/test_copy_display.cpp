// The video area during a copy of the picture: it shows the film's own
// pictures as the copy goes (decoded for the area alone), and the copied
// packets stay those of the command line's stream copy; a stop in the
// middle ends the run cleanly.
#include "tests/support/convert_fixture.h"
#include "tests/support/display_main.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/media.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
// 10 s of H.264 at 25 fps, a keyframe a second, B-frames; the hue turns
// once over the clip, so pictures a few apart differ in colour and not only
// in testsrc's counter. The area's own size: shown as it is, not scaled.
constexpr int kW = 320, kH = 240;
constexpr int kFrames = 250;
const char kClipArgs[] = "-f lavfi -i testsrc=s=320x240:r=25:d=10,hue=H=2*PI*t/10 -c:v libx264 -pix_fmt yuv420p "
                         "-g 25 -bf 2";

using Rgb = std::vector<uint8_t>;

// Every picture of the file as the ffmpeg command line decodes it, RGB24.
std::vector<Rgb> SourcePictures(const std::string& path)
{
    std::string raw;
    if (RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -pix_fmt rgb24 -f rawvideo -", &raw) != 0)
        return {};
    const size_t bytes = static_cast<size_t>(kW) * kH * 3;
    std::vector<Rgb> pictures;
    for (size_t at = 0; at + bytes <= raw.size(); at += bytes)
        pictures.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(at),
                              raw.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    return pictures;
}

// Mean difference of one sample of a and b, rows from firstRow on (the
// watermark lies above).
double Difference(const Rgb& a, const Rgb& b, int firstRow)
{
    const size_t from = static_cast<size_t>(firstRow) * kW * 3;
    double sum = 0;
    for (size_t i = from; i < a.size() && i < b.size(); ++i)
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return a.size() > from ? sum / static_cast<double>(a.size() - from) : 1e9;
}

// The source picture nearest to what the area shows.
struct Nearest {
    int index = -1;
    double difference = 1e9;
};
Nearest NearestPicture(const Rgb& area, const std::vector<Rgb>& source, int firstRow)
{
    Nearest n;
    for (size_t i = 0; i < source.size(); ++i)
        if (const double d = Difference(area, source[i], firstRow); d < n.difference)
            n = {static_cast<int>(i), d};
    return n;
}

// The area shows pictures in 16-bit colour and converts them with its own
// scaler: a mean this far off is the same picture.
constexpr double kSamePicture = 6.0;

// The picture stream's packets as framemd5 lists them (times, sizes and
// the bytes' hashes), one line each.
std::vector<std::string> VideoPacketLines(const std::string& path)
{
    std::string out;
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -map 0:v:0 -c copy -f framemd5 - 2>/dev/null", &out);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

class CopyDisplay : public ConvertFixture {
protected:
    void SetUp() override
    {
        ConvertFixture::SetUp();
        m_clip = MakeMedia("copy_show.mkv", kClipArgs);
        ASSERT_FALSE(m_clip.empty());
    }
    // The clip through a FIFO whose second half is held back.
    std::unique_ptr<CFifoWriter> HalfHeld(const std::string& name)
    {
        std::ifstream file(m_clip, std::ios::binary);
        std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        const std::string fifo = NewFifo(name);
        if (data.empty() || fifo.empty())
            return nullptr;
        const size_t half = data.size() / 2;
        auto writer = std::make_unique<CFifoWriter>(fifo, std::move(data), half);
        Open(fifo, "matroska");
        return HasFatalFailure() ? nullptr : std::move(writer);
    }
    // Waits until the area has shown a picture of the copy; false when the
    // copy ended first or nothing came for a minute (a hang).
    bool WaitForShownPicture()
    {
        const auto start = std::chrono::steady_clock::now();
        while (m_engine->ConvertShownPictures() < 1 && m_engine->Converting()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return m_engine->ConvertShownPictures() >= 1;
    }
    Rgb AreaPicture()
    {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        EXPECT_TRUE(m_engine->ReadVideoArea(rgb, w, h));
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
        return rgb;
    }
    int BelowMark() const { return m_engine->WatermarkRect().y + m_engine->WatermarkRect().h; }

    std::string m_clip;
};
} // namespace

TEST_F(CopyDisplay, ShowsTheFilmsPicturesWhileTheCopyKeepsItsPackets)
{
    const std::vector<Rgb> source = SourcePictures(m_clip);
    ASSERT_EQ(source.size(), static_cast<size_t>(kFrames));
    // The comparison tells pictures a second apart.
    ASSERT_GT(Difference(source[0], source[25], BelowMark()), 4 * kSamePicture);
    std::unique_ptr<CFifoWriter> writer = HalfHeld("copy_show_fifo.mkv");
    ASSERT_TRUE(writer);
    const std::string out = NewPath("copy_shown.mkv");
    ASSERT_EQ(Start(kCopyEncoderName, nullptr, out), 1);

    // Only the first half can have been read: the copy is still going.
    ASSERT_TRUE(WaitForShownPicture()) << "no picture shown while copying";
    EXPECT_TRUE(m_engine->Converting());
    const Nearest during = NearestPicture(AreaPicture(), source, BelowMark());
    EXPECT_LT(during.difference, kSamePicture) << "nearest source picture " << during.index;

    writer->Finish();
    ASSERT_EQ(Finish(), CRunStatus::Done);
    // The copy's end does not wait for the display: the area keeps a
    // picture of the film, the one seen during the copy or a later one
    // (neighbours may look nearer by a picture or two).
    const Nearest last = NearestPicture(AreaPicture(), source, BelowMark());
    EXPECT_LT(last.difference, kSamePicture) << "nearest source picture " << last.index;
    EXPECT_GE(last.index, during.index - 2);

    // The command line's copy into the same container: the same packets.
    const std::string ref = NewPath("copy_shown_reference.mkv");
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(m_clip) + " -map 0:v:0 -c:v copy -f matroska " +
                         ShellQuote(ref)),
              0);
    const std::vector<std::string> want = VideoPacketLines(ref);
    const std::vector<std::string> got = VideoPacketLines(out);
    ASSERT_EQ(want.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "packet " << i;
}

// Stopped while the display decodes and the copy waits for input: every
// thread is joined, the file holds part of the film and reads cleanly.
TEST_F(CopyDisplay, StopInTheMiddleEndsTheRunCleanly)
{
    std::unique_ptr<CFifoWriter> writer = HalfHeld("copy_stop_fifo.mkv");
    ASSERT_TRUE(writer);
    const std::string out = NewPath("copy_stopped.mkv");
    ASSERT_EQ(Start(kCopyEncoderName, nullptr, out), 1);
    ASSERT_TRUE(WaitForShownPicture()) << "no picture shown while copying";
    ASSERT_TRUE(m_engine->Converting());
    EXPECT_EQ(m_engine->StopConversion(), 1);
    EXPECT_FALSE(m_engine->Converting());
    EXPECT_EQ(m_engine->ConversionStatus(), CRunStatus::Done);
    EXPECT_TRUE(DecodesCleanly(out));
    const int packets = static_cast<int>(VideoPacketLines(out).size());
    EXPECT_GT(packets, 0);
    EXPECT_LT(packets, kFrames);
}

LUMATRANS_DISPLAY_TEST_MAIN()
