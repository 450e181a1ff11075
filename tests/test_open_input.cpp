// Opening inputs: stream choice, timestamp flags, failures, the first picture.
#include "engine/clocks.h"
#include "engine/media_engine.h"
#include "tests/support/damaged_media.h"
#include "tests/support/display_main.h"
#include "tests/support/engine_area.h"
#include "tests/support/pixels.h"
#include "tests/support/media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace {
constexpr int kAreaW = 436;
constexpr int kAreaH = 266;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string WriteFile(const std::string& name, const std::string& bytes)
{
    const std::string path = TestDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// An AVI whose audio (or video) stream carries a codec tag that no decoder
// knows.
std::string WithUnknownCodec(bool audio)
{
    const std::string src = MakeMedia("pcm_audio.avi", "-f lavfi -i testsrc=s=160x120:r=25:d=1 -f lavfi -i "
                                                       "sine=d=1 -c:v mpeg4 -c:a pcm_s16le");
    std::string bytes = ReadAll(src);
    const size_t header = bytes.find(audio ? "auds" : "vids");
    const size_t strf = bytes.find("strf", header);
    if (src.empty() || header == std::string::npos || strf == std::string::npos)
        return {};
    if (audio) {
        bytes.replace(strf + 8, 2, "\x7a\x7a"); // format tag
    } else {
        bytes.replace(header + 4, 4, "ZZZZ"); // handler
        bytes.replace(strf + 24, 4, "ZZZZ");  // compression
    }
    return WriteFile(audio ? "unknown_audio.avi" : "unknown_video.avi", bytes);
}

std::string Truncated(const std::string& name, const std::string& args)
{
    const std::string bytes = ReadAll(MakeMedia("whole_" + name, args));
    return WriteFile(name, bytes.substr(0, bytes.size() / 2));
}

std::string GarbageInTheMiddle()
{
    return WithNoise(MakeMedia("whole_garbage.ts", "-f lavfi -i testsrc=s=160x120:r=25:d=2 -f lavfi -i "
                                                   "sine=d=2 -c:v libx264 -c:a mp2"),
                     "garbage.ts", 0.5, 20000);
}

struct OpenCase {
    const char* name;
    std::function<std::string()> make;
    bool opens;
    int videoStream;
    int audioStream;
};

std::string Media(const std::string& file, const std::string& args)
{
    return MakeMedia(file, args);
}

const OpenCase kOpenCases[] = {
    {"VideoAndAudio",
     [] { return Media("va.mp4", "-f lavfi -i testsrc=s=160x120:r=25:d=1 -f lavfi -i sine=d=1 -c:v libx264 -c:a aac"); },
     true, 0, 1},
    {"AudioOnly", [] { return Media("a.m4a", "-f lavfi -i sine=d=1 -c:a aac"); }, true, -1, 0},
    {"VideoOnly", [] { return Media("v.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=1 -c:v mpeg4"); }, true, 0, -1},
    // More than a hundred audio packets come before the first picture.
    {"VideoStartsFourSecondsLate",
     [] {
         return Media("late_video.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=6,trim=start=4 -f lavfi -i sine=d=6 "
                                        "-c:v mpeg4 -c:a mp2");
     },
     true, 0, 1},
    {"NeitherStream", [] { return WriteFile("only_text.srt", "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n"); },
     true, -1, -1},
    {"SeveralStreamsLowestOfEachKind",
     [] {
         return Media("several.mkv", "-f lavfi -i sine=d=1 -f lavfi -i testsrc=s=160x120:r=25:d=1 -f lavfi -i "
                                     "sine=f=880:d=1 -f lavfi -i testsrc2=s=160x120:r=25:d=1 -map 0 -map 1 -map 2 "
                                     "-map 3 -c:v mpeg4 -c:a mp2");
     },
     true, 1, 0},
    {"AviMp3AudioFollowsPresentationTimestamps",
     [] {
         return Media("mp3.avi", "-f lavfi -i testsrc=s=160x120:r=25:d=1 -f lavfi -i sine=d=1 -c:v mpeg4 -c:a "
                                 "libmp3lame");
     },
     true, 0, 1},
    // The cover is the file's only picture, so it is its video.
    {"Mp3WithCoverArtIsAudioAndCover",
     [] {
         const std::string cover = Media("cover.png", "-f lavfi -i color=c=green:s=64x64 -frames:v 1");
         return Media("covered.mp3", "-i " + ShellQuote(cover) +
                                         " -f lavfi -i sine=d=1 -map 0 -map 1 -c:v png -disposition:v attached_pic "
                                         "-c:a libmp3lame -id3v2_version 3");
     },
     true, 1, 0},
    {"GarbageInTheMiddle", GarbageInTheMiddle, true, 0, 1},
    {"TruncatedWithIndexFirst",
     [] {
         return Truncated("cut_fast.mp4", "-f lavfi -i testsrc=s=160x120:r=25:d=2 -c:v libx264 -movflags +faststart");
     },
     true, 0, -1},
    {"TruncatedWithIndexLast",
     [] { return Truncated("cut_slow.mp4", "-f lavfi -i testsrc=s=160x120:r=25:d=2 -c:v libx264"); }, false, -1, -1},
    // A stream that cannot be decoded is left out; the rest opens.
    {"MissingAudioDecoder", [] { return WithUnknownCodec(true); }, true, 0, -1},
    {"MissingVideoDecoder", [] { return WithUnknownCodec(false); }, true, -1, 1},
    {"AudioOfZeroHz", [] { return LyingAudioHeader("zero_hz.mkv", CAudioHeaderLie::ZeroHz, true); }, true, 0, -1},
    {"AudioOfZeroChannels",
     [] { return LyingAudioHeader("zero_channels.mkv", CAudioHeaderLie::ZeroChannels, true); }, true, 0, -1},
    {"OnlyAudioOfZeroHz", [] { return LyingAudioHeader("only_zero_hz.mkv", CAudioHeaderLie::ZeroHz, false); },
     false, -1, -1},
    {"ZeroBytes", [] { return WriteFile("empty.mp4", ""); }, false, -1, -1},
    {"TextRenamedMp4", [] { return WriteFile("text.mp4", std::string(4000, 'x') + "not a movie\n"); }, false, -1, -1},
    {"MissingFile", [] { return TestDir() + "/does_not_exist.mp4"; }, false, -1, -1},
};

class OpenInputTest : public EngineWithArea<::testing::TestWithParam<OpenCase>, kAreaW, kAreaH> {};
} // namespace

TEST_P(OpenInputTest, OpensOrFailsAsDesigned)
{
    const OpenCase& c = GetParam();
    const std::string path = c.make();
    ASSERT_FALSE(path.empty()) << "fixture not made";
    const bool opened = m_engine->OpenInput(path);
    ASSERT_EQ(opened, c.opens);
    EXPECT_EQ(m_engine->VideoStreamIndex(), c.videoStream);
    EXPECT_EQ(m_engine->AudioStreamIndex(), c.audioStream);
    EXPECT_EQ(m_engine->VideoDecoder() != nullptr, c.videoStream >= 0);
    EXPECT_EQ(m_engine->AudioDecoder() != nullptr, c.audioStream >= 0);
    if (!opened) {
        EXPECT_NE(m_engine->Report().Get().reason, CReason::None) << "refused without a reason";
        // Nothing half open is left behind.
        EXPECT_EQ(m_engine->InputFormat(), nullptr);
        EXPECT_FALSE(m_engine->HasDecodeFrame());
        EXPECT_EQ(m_engine->QueuedPlayPackets(), 0);
        return;
    }
    // The first picture is looked for without queueing anything: the run
    // that follows reads the input again from its beginning.
    EXPECT_EQ(m_engine->QueuedPlayPackets(), 0);

    m_engine->CloseInput();
    EXPECT_EQ(m_engine->InputFormat(), nullptr);
    EXPECT_EQ(m_engine->VideoStreamIndex(), -1);
    EXPECT_EQ(m_engine->AudioStreamIndex(), -1);
}

INSTANTIATE_TEST_SUITE_P(Inputs, OpenInputTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {
bool Near(const Rgb& p, const Rgb& want)
{
    return std::abs(p.r - want.r) <= 12 && std::abs(p.g - want.g) <= 12 && std::abs(p.b - want.b) <= 12;
}

struct PictureCase {
    const char* name;
    const char* file;
    const char* codecArgs;
};

// Left half red, right half blue, 320x120 (8:3): the boundary and the
// bars show where the picture went.
const PictureCase kPictureCases[] = {
    {"H264Mp4", "halves.mp4", "-c:v libx264 -pix_fmt yuv420p"},
    {"Mpeg4Avi", "halves.avi", "-c:v mpeg4 -q:v 1"},
    {"Yuv444Mkv", "halves.mkv", "-c:v libx264 -pix_fmt yuv444p"},
    {"FullRangeMjpeg", "halves_mjpeg.avi", "-c:v mjpeg -q:v 2 -pix_fmt yuvj422p"},
    {"RgbFfv1", "halves_rgb.mkv", "-c:v ffv1 -pix_fmt bgr0"},
    {"Rgb24Png", "halves_png.mov", "-c:v png -pix_fmt rgb24"},
};

class FirstPictureCases : public EngineWithArea<::testing::TestWithParam<PictureCase>, kAreaW, kAreaH> {};
} // namespace

TEST_P(FirstPictureCases, FillsTheAreaWithItsAspectKeptUnderTheWatermark)
{
    const PictureCase& c = GetParam();
    const std::string path =
        MakeMedia(c.file, std::string("-f lavfi -i color=c=red:s=160x120:r=25:d=1 -f lavfi -i "
                                      "color=c=blue:s=160x120:r=25:d=1 -filter_complex hstack -frames:v 5 ") +
                              c.codecArgs);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(m_engine->OpenInput(path));
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(m_engine->ReadVideoArea(rgb, w, h));
    ASSERT_EQ(w, kAreaW);
    ASSERT_EQ(h, kAreaH);
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, black{0, 0, 0};
    // The picture spans the area's width in a band of its own aspect, 8:3,
    // centred, black above and below: red up to the middle column, blue
    // after it, right to the edges.
    const int band = kAreaW * 3 / 8, top = (kAreaH - band) / 2;
    for (int y : {top + 1, kAreaH / 2, top + band - 2}) {
        EXPECT_TRUE(Near(PixelAt(rgb, w, 1, y), red)) << "left edge row " << y;
        EXPECT_TRUE(Near(PixelAt(rgb, w, kAreaW / 2 - 6, y), red)) << "left of the middle row " << y;
        EXPECT_TRUE(Near(PixelAt(rgb, w, kAreaW / 2 + 6, y), blue)) << "right of the middle row " << y;
        EXPECT_TRUE(Near(PixelAt(rgb, w, kAreaW - 2, y), blue)) << "right edge row " << y;
    }
    for (int y : {top - 3, top + band + 2, kAreaH - 1})
        for (int x : {1, kAreaW / 2, kAreaW - 2})
            EXPECT_TRUE(Near(PixelAt(rgb, w, x, y), black)) << "bar at " << x << "," << y;
    // The watermark is drawn over the picture: white pixels in its rectangle.
    const SDL_Rect& mark = m_engine->WatermarkRect();
    int white = 0;
    for (int y = mark.y; y < mark.y + mark.h; ++y)
        for (int x = std::max(0, mark.x); x < std::min(w, mark.x + mark.w); ++x) {
            const Rgb p = PixelAt(rgb, w, x, y);
            white += p.r > 200 && p.g > 200 && p.b > 200;
        }
    EXPECT_GT(white, 0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, FirstPictureCases, ::testing::ValuesIn(kPictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirstPictureCases, AudioOnlyInputShowsTheIdlePictureAgain)
{
    ASSERT_TRUE(m_engine->OpenInput(MakeMedia("halves.mp4", "-f lavfi -i color=c=red:s=160x120:r=25:d=1 -f lavfi -i "
                                                           "color=c=blue:s=160x120:r=25:d=1 -filter_complex hstack "
                                                           "-frames:v 5 -c:v libx264 -pix_fmt yuv420p")));
    ASSERT_TRUE(m_engine->OpenInput(MakeMedia("a.m4a", "-f lavfi -i sine=d=1 -c:a aac")));
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(m_engine->ReadVideoArea(rgb, w, h));
    for (int y : {kAreaH / 2, kAreaH - 2})
        for (int x : {1, kAreaW / 2, kAreaW - 2}) {
            const Rgb p = PixelAt(rgb, w, x, y);
            EXPECT_EQ(p.r + p.g + p.b, 0) << x << "," << y;
        }
}

TEST(OpenInputWithoutArea, FailsWithoutVideoArea)
{
    CMediaEngine engine;
    const std::string path = MakeMedia("va.mp4", "-f lavfi -i testsrc=s=160x120:r=25:d=1 -f lavfi -i sine=d=1 -c:v "
                                                 "libx264 -c:a aac");
    ASSERT_FALSE(path.empty());
    EXPECT_FALSE(engine.OpenInput(path));
    EXPECT_EQ(engine.InputFormat(), nullptr);
}

LUMATRANS_DISPLAY_TEST_MAIN()
