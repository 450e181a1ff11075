// Saving the video area as PNG: size, pixels, the save-dialog seam, and
// failures that leave nothing behind.
#include "engine/media_engine.h"
#include "snapshot/file_writer.h"
#include "snapshot/snapshot_name.h"
#include "tests/support/display_main.h"
#include "tests/support/engine_area.h"
#include "tests/support/media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {
constexpr int kAreaW = 381;
constexpr int kAreaH = 291;

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Decodes a PNG file with FFmpeg's PNG decoder into RGB24 rows.
bool DecodePng(const std::string& path, std::vector<uint8_t>& rgb, int& w, int& h, AVPixelFormat& format)
{
    std::vector<uint8_t> bytes = ReadBytes(path);
    if (bytes.size() < 8 || bytes[1] != 'P' || bytes[2] != 'N' || bytes[3] != 'G')
        return false;
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_PNG);
    CodecContextPtr ctx(avcodec_alloc_context3(decoder));
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!ctx || !packet || !frame || avcodec_open2(ctx.get(), decoder, nullptr) < 0 ||
        av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0)
        return false;
    std::copy(bytes.begin(), bytes.end(), packet->data);
    if (avcodec_send_packet(ctx.get(), packet.get()) < 0 || avcodec_receive_frame(ctx.get(), frame.get()) < 0)
        return false;
    w = frame->width;
    h = frame->height;
    format = static_cast<AVPixelFormat>(frame->format);
    rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        std::copy_n(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], w * 3, rgb.data() + y * w * 3);
    return true;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The area is made by each test that wants one: a snapshot without an
// area is a case of its own.
class Snapshot : public EngineWithArea<::testing::Test, kAreaW, kAreaH, 5> {
protected:
    void SetUp() override
    {
        EngineWithArea::SetUp();
        m_folder = TestDir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(m_folder);
    }
    bool AreaInSetUp() const override { return false; }
    // A chooser that answers path (or cancels when it is empty) and records
    // the names it was offered.
    void Answer(const std::string& path)
    {
        m_engine->SetSnapshotChooser([this, path](const std::string& proposed) -> std::optional<std::string> {
            m_proposed.push_back(proposed);
            if (path.empty())
                return std::nullopt;
            return path;
        });
    }

    std::string m_folder;
    std::vector<std::string> m_proposed;
};
} // namespace

TEST_F(Snapshot, PngHasTheAreaSizeAndItsPixelsWatermarkIncluded)
{
    ASSERT_TRUE(MakeArea());
    // A picture of our own under the watermark, so that the image is not
    // just black and white.
    const std::string clip = MakeMedia("bars.avi", "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 5 -c:v mpeg4");
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(m_engine->OpenInput(clip));

    const std::string path = m_folder + "/shot.png";
    Answer(path);
    ASSERT_EQ(m_engine->TakeSnapshot(), 1);
    ASSERT_EQ(m_proposed.size(), 1u);

    std::vector<uint8_t> expected;
    int ew = 0, eh = 0;
    ASSERT_TRUE(m_engine->ReadVideoArea(expected, ew, eh));
    std::vector<uint8_t> got;
    int w = 0, h = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    ASSERT_TRUE(DecodePng(path, got, w, h, format));
    EXPECT_EQ(format, AV_PIX_FMT_RGB24);
    EXPECT_EQ(w, m_engine->AreaWidth());
    EXPECT_EQ(h, m_engine->AreaHeight());
    ASSERT_EQ(w, ew);
    ASSERT_EQ(h, eh);
    EXPECT_TRUE(got == expected) << "the PNG differs from the area's read-back";

    // The watermark is in it: its rectangle holds near-white pixels that the
    // same rows outside it do not all have.
    const SDL_Rect& mark = m_engine->WatermarkRect();
    ASSERT_GT(mark.w, 0);
    int white = 0;
    for (int y = mark.y; y < mark.y + mark.h; ++y)
        for (int x = mark.x; x < mark.x + mark.w; ++x) {
            const uint8_t* p = &got[(static_cast<size_t>(y) * w + x) * 3];
            white += p[0] > 230 && p[1] > 230 && p[2] > 230;
        }
    EXPECT_GT(white, 20);

    // Outside the watermark it is the clip's first picture fitted into the
    // area with its aspect kept, centred between black bars, as the ffmpeg
    // command line scales and pads it (scalers differ a little at the bars'
    // edges; a wrong picture, swapped colours or a shift do not come near).
    std::string reference;
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(clip) + " -frames:v 1 -vf " +
                             ShellQuote("scale=" + std::to_string(w) + ":" + std::to_string(h) +
                                        ":force_original_aspect_ratio=decrease:force_divisible_by=2,pad=" +
                                        std::to_string(w) + ":" + std::to_string(h) + ":(ow-iw)/2:(oh-ih)/2") +
                             " -f rawvideo -pix_fmt rgb24 -",
                         &reference),
              0);
    ASSERT_EQ(reference.size(), got.size());
    double difference = 0;
    long compared = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x >= mark.x && x < mark.x + mark.w && y >= mark.y && y < mark.y + mark.h)
                continue;
            for (int ch = 0; ch < 3; ++ch) {
                const size_t i = (static_cast<size_t>(y) * w + x) * 3 + ch;
                difference += std::abs(static_cast<int>(got[i]) - static_cast<uint8_t>(reference[i]));
                ++compared;
            }
        }
    ASSERT_GT(compared, 0);
    const double mean = difference / compared;
    std::printf("snapshot against the ffmpeg command line's picture: %.2f levels apart on average\n", mean);
    EXPECT_LT(mean, 8.0);
    EXPECT_EQ(FilesIn(m_folder), std::vector<std::string>{"shot.png"}) << "a temporary file was left";
}

TEST_F(Snapshot, CancelWritesNothing)
{
    ASSERT_TRUE(MakeArea());
    Answer("");
    EXPECT_EQ(m_engine->TakeSnapshot(), 1);
    EXPECT_EQ(m_proposed.size(), 1u);
    EXPECT_TRUE(FilesIn(m_folder).empty());
}

TEST_F(Snapshot, ProposedNameIsTheLocalTimeAndRepeatsWithinOneSecond)
{
    ASSERT_TRUE(MakeArea());
    Answer("");
    // Two snapshots in one second: tried until both fell into the same
    // second, which the first or second attempt does.
    bool sameSecond = false;
    for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
        m_proposed.clear();
        const std::time_t before = std::time(nullptr);
        ASSERT_EQ(m_engine->TakeSnapshot(), 1);
        ASSERT_EQ(m_engine->TakeSnapshot(), 1);
        const std::time_t after = std::time(nullptr);
        ASSERT_EQ(m_proposed.size(), 2u);
        EXPECT_TRUE(m_proposed[0] == SnapshotFileName(before) || m_proposed[0] == SnapshotFileName(after));
        if (before == after) {
            sameSecond = true;
            EXPECT_EQ(m_proposed[0], SnapshotFileName(before));
            EXPECT_EQ(m_proposed[1], m_proposed[0]);
        }
    }
    EXPECT_TRUE(sameSecond);
}

TEST(SnapshotName, FormatsLocalDateAndTime)
{
    std::tm local{};
    local.tm_year = 2012 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 14;
    local.tm_min = 7;
    local.tm_sec = 9;
    local.tm_isdst = -1;
    EXPECT_EQ(SnapshotFileName(std::mktime(&local)), "20120305140709");
}

TEST_F(Snapshot, FailuresReturnZeroAndLeaveNoFile)
{
    // No video area: nothing to read, no dialog.
    Answer(m_folder + "/none.png");
    EXPECT_EQ(m_engine->TakeSnapshot(), 0);
    EXPECT_TRUE(m_proposed.empty());

    ASSERT_TRUE(MakeArea());
    // A folder nobody can write to (not even root), and one that is missing.
    for (const std::string& path : {std::string("/proc/lumatrans-shot.png"), m_folder + "/missing/shot.png"}) {
        Answer(path);
        EXPECT_EQ(m_engine->TakeSnapshot(), 0) << path;
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    EXPECT_TRUE(FilesIn(m_folder).empty());
}

TEST_F(Snapshot, ConfirmedReplacementOverwritesTheFileWhole)
{
    ASSERT_TRUE(MakeArea());
    const std::string path = m_folder + "/old.png";
    {
        std::ofstream old(path, std::ios::binary);
        old << std::string(5'000'000, 'x'); // longer than any PNG of the area
    }
    Answer(path);
    ASSERT_EQ(m_engine->TakeSnapshot(), 1);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    ASSERT_TRUE(DecodePng(path, rgb, w, h, format));
    EXPECT_EQ(w, kAreaW);
    EXPECT_LT(fs::file_size(path), 5'000'000u);
    EXPECT_EQ(FilesIn(m_folder), std::vector<std::string>{"old.png"});
}

TEST(FileWriter, NewFileGetsTheUsualModeAndFailureKeepsTheOldFile)
{
    const std::string folder = TestDir() + "/writer";
    fs::create_directories(folder);
    const std::string path = folder + "/a.bin";
    ASSERT_TRUE(WriteFileReplacing(path, {1, 2, 3}));
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{1, 2, 3}));
    const auto perms = fs::status(path).permissions();
    EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
    EXPECT_NE(perms & fs::perms::group_read, fs::perms::none) << "left private like a temporary file";
    // A path that is a folder cannot be replaced by a file: the write fails
    // and the temporary file is gone.
    const std::string sub = folder + "/sub";
    fs::create_directories(sub + "/inside");
    EXPECT_FALSE(WriteFileReplacing(sub, {4, 5}));
    EXPECT_TRUE(fs::is_directory(sub));
    EXPECT_EQ(FilesIn(folder).size(), 2u);
}

LUMATRANS_DISPLAY_TEST_MAIN()
