// Pictures as they are meant to be seen: a clip stored sideways or upside
// down (a display matrix, as phones write) is shown and converted upright,
// an anamorphic one keeps its display aspect in the area, and BT.709,
// BT.2020 10-bit and full-range pictures keep their colours on screen and
// in converted files. The judge is the ffmpeg command line: its autorotated
// decode of the same input, its RGB conversion, its own conversion with the
// same encoders.
#include "tests/support/convert_fixture.h"
#include "tests/support/display_main.h"
#include "tests/support/media.h"
#include "tests/support/pixels.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string First(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

double Ratio(const std::string& text)
{
    const size_t slash = text.find('/');
    const double den = slash == std::string::npos ? 1.0 : std::atof(text.c_str() + slash + 1);
    return den > 0 ? std::atof(text.c_str()) / den : 0.0;
}

struct Image {
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
};

// The first picture of a file as the command line decodes it (autorotated
// unless asked not to), as RGB.
Image FirstPicture(const std::string& path, bool autorotate = true)
{
    Image img;
    const std::string ppm = TestDir() + "/first_" + std::to_string(std::rand()) + ".ppm";
    if (RunCommand(std::string("ffmpeg -nostdin -v error -y ") + (autorotate ? "" : "-noautorotate ") + "-i " +
                   ShellQuote(path) + " -frames:v 1 -pix_fmt rgb24 -c:v ppm -f image2 " + ShellQuote(ppm)) != 0)
        return img;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> img.w >> img.h >> maxval;
    in.get();
    if (magic != "P6" || img.w <= 0 || img.h <= 0 || maxval != 255)
        return Image{};
    img.rgb.resize(static_cast<size_t>(img.w) * img.h * 3);
    in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
    std::remove(ppm.c_str());
    return in ? img : Image{};
}

bool IsRed(const Rgb& p)
{
    return p.r > 150 && p.g < 90 && p.b < 90;
}

// Centre of the red mark inside rect of an image, as fractions of rect.
bool RedMarkAt(const std::vector<uint8_t>& rgb, int w, const SDL_Rect& rect, double& fx, double& fy)
{
    double sx = 0, sy = 0;
    long n = 0;
    for (int y = rect.y; y < rect.y + rect.h; ++y)
        for (int x = rect.x; x < rect.x + rect.w; ++x)
            if (IsRed(PixelAt(rgb, w, x, y))) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n == 0)
        return false;
    fx = (sx / n - rect.x + 0.5) / rect.w;
    fy = (sy / n - rect.y + 0.5) / rect.h;
    return true;
}

// A grey clip with a red mark in its stored top-left corner, stored with a
// display matrix that turns it clockwise by degrees (0: none). Made with
// the command line's own ways of writing the matrix: -display_rotation
// (FFmpeg 6 and later, counter-clockwise) or the "rotate" tag (5.1).
std::string MarkedClip(int degrees, const char* size = "320x180", const char* sar = "1")
{
    std::string name = "marked_" + std::to_string(degrees) + "_" + size + "_" + sar;
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string plain = MakeMedia(name + "_plain.mp4", std::string("-f lavfi -i color=c=0x707070:s=") + size +
                                                                 ":r=25:d=1,drawbox=x=0:y=0:w=iw/4:h=ih/4:"
                                                                 "color=red:t=fill,setsar=" + sar +
                                                                 " -c:v mpeg4 -q:v 2");
    if (plain.empty() || degrees == 0)
        return plain;
    const std::string out = TestDir() + "/" + name + ".mp4";
    if (FileExists(out))
        return out;
    const std::string in = ShellQuote(plain), o = ShellQuote(out);
    const std::string turn = std::to_string(degrees);
    if (RunCommand("ffmpeg -nostdin -v quiet -y -display_rotation -" + turn + " -i " + in + " -c copy " + o) != 0 &&
        RunCommand("ffmpeg -nostdin -v quiet -y -i " + in + " -c copy -metadata:s:v:0 rotate=" + turn + " " + o) != 0)
        return {};
    // The matrix must be there, or the clip proves nothing.
    if (First(Probe(out, "stream_side_data=rotation", "v:0")).empty())
        return {};
    return out;
}

class PictureFidelity : public ConvertFixture {};
} // namespace

// The area shows the picture upright, with its display aspect, between
// black bars: the mark where the command line's autorotated picture has
// it, the picture's box of the clip's shape.
TEST_F(PictureFidelity, AreaShowsThePictureUprightAndUndistorted)
{
    struct Row {
        int degrees;
        const char* size;
        const char* sar;
        double aspect; // the display aspect upright
    };
    const Row rows[] = {
        {0, "320x180", "1", 16.0 / 9},       {90, "320x180", "1", 9.0 / 16},
        {180, "320x180", "1", 16.0 / 9},     {270, "320x180", "1", 9.0 / 16},
        {0, "360x288", "64/45", 16.0 / 9},   {0, "360x240", "8/9", 4.0 / 3},
        // Shown at half their size or less (halved before scaling).
        {0, "1280x720", "1", 16.0 / 9},      {90, "1280x720", "1", 9.0 / 16},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.degrees) + " degrees, " + r.size + " sar " + r.sar);
        const std::string clip = MarkedClip(r.degrees, r.size, r.sar);
        ASSERT_FALSE(clip.empty()) << "the clip could not be made";
        const Image cli = FirstPicture(clip);
        ASSERT_GT(cli.w, 0);
        double wantX = 0, wantY = 0;
        ASSERT_TRUE(RedMarkAt(cli.rgb, cli.w, SDL_Rect{0, 0, cli.w, cli.h}, wantX, wantY));

        Open(clip, "mp4");
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        ASSERT_TRUE(m_engine->ReadVideoArea(rgb, w, h));
        const SDL_Rect box = PictureBox(rgb, w, h, m_engine->WatermarkRect());
        ASSERT_GT(box.w, 0);
        // As large as fits, centred, in the clip's display aspect.
        EXPECT_NEAR(static_cast<double>(box.w) / box.h, r.aspect, 0.04 * r.aspect) << box.w << "x" << box.h;
        EXPECT_TRUE(box.w >= w - 2 || box.h >= h - 2) << box.w << "x" << box.h;
        EXPECT_NEAR(box.x, w - (box.x + box.w), 3);
        EXPECT_NEAR(box.y, h - (box.y + box.h), 3);
        double gotX = 0, gotY = 0;
        ASSERT_TRUE(RedMarkAt(rgb, w, box, gotX, gotY));
        EXPECT_NEAR(gotX, wantX, 0.06);
        EXPECT_NEAR(gotY, wantY, 0.06);
    }
}

// Converted files are upright: the command line's autorotated size, no
// display matrix, the mark where the command line puts it.
TEST_F(PictureFidelity, ConvertedFilesAreUpright)
{
    for (int degrees : {90, 180, 270}) {
        for (const char* muxer : {"mp4", "avi"}) {
            SCOPED_TRACE(std::to_string(degrees) + " degrees into " + muxer);
            const std::string clip = MarkedClip(degrees);
            ASSERT_FALSE(clip.empty()) << "the clip could not be made";
            const Image cli = FirstPicture(clip);
            double wantX = 0, wantY = 0;
            ASSERT_TRUE(RedMarkAt(cli.rgb, cli.w, SDL_Rect{0, 0, cli.w, cli.h}, wantX, wantY));

            Open(clip, muxer);
            std::string video, audio;
            DefaultEncoders(video, audio);
            const std::string out = NewPath("upright_" + std::to_string(degrees) + "." + muxer);
            ASSERT_EQ(Start(video.c_str(), nullptr, out), 1);
            ASSERT_EQ(Finish(), CRunStatus::Done);
            EXPECT_EQ(First(Probe(out, "stream_side_data=rotation", "v:0")), "");
            const Image ours = FirstPicture(out, false);
            ASSERT_EQ(ours.w, cli.w);
            ASSERT_EQ(ours.h, cli.h);
            double gotX = 0, gotY = 0;
            ASSERT_TRUE(RedMarkAt(ours.rgb, ours.w, SDL_Rect{0, 0, ours.w, ours.h}, gotX, gotY));
            EXPECT_NEAR(gotX, wantX, 0.03);
            EXPECT_NEAR(gotY, wantY, 0.03);
        }
    }
}

// The sample aspect a decoder reads from the video stream itself (a copy of
// it in its own raw format), whatever the container says beside it.
std::string CodedSampleAspect(const std::string& path, const char* rawFormat)
{
    const std::string raw = path + "." + rawFormat;
    if (RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(path) + " -map 0:v:0 -c copy -f " + rawFormat +
                   " " + ShellQuote(raw)) != 0)
        return {};
    return First(Probe(raw, "stream=sample_aspect_ratio", "v:0"));
}

// "num:den" as a number.
double AspectValue(std::string text)
{
    std::replace(text.begin(), text.end(), ':', '/');
    return Ratio(text);
}

// A portrait phone clip (stored 1280x720 with a quarter turn) into the
// encoders whose frame size is fixed: the upright picture keeps its shape
// between black bars, by the sample aspect that the stream itself codes
// (the container says the same), centred, the mark where the command
// line's autorotated picture has it.
TEST_F(PictureFidelity, FixedSizesKeepTheShapeBetweenBlackBars)
{
    struct Row {
        const char* muxer;
        const char* ext;
        const char* video;
        const char* raw; // the stream's own format
    };
    const Row rows[] = {
        {"mpeg", "mpg", "mpeg1video", "mpeg1video"}, {"avi", "avi", "dvvideo", "dv"}, {"3gp", "3gp", "h263", "h263"}};
    const std::string clip = MarkedClip(90, "1280x720");
    ASSERT_FALSE(clip.empty()) << "the clip could not be made";
    const Image cli = FirstPicture(clip);
    ASSERT_EQ(cli.w, 720);
    ASSERT_EQ(cli.h, 1280);
    const double aspect = static_cast<double>(cli.w) / cli.h;
    double wantX = 0, wantY = 0;
    ASSERT_TRUE(RedMarkAt(cli.rgb, cli.w, SDL_Rect{0, 0, cli.w, cli.h}, wantX, wantY));
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.video) + " into " + r.muxer);
        Open(clip, r.muxer);
        const std::string out = NewPath(std::string("portrait.") + r.ext);
        ASSERT_EQ(Start(r.video, nullptr, out), 1);
        ASSERT_EQ(Finish(), CRunStatus::Done);
        const std::string coded = CodedSampleAspect(out, r.raw);
        const double sar = AspectValue(coded);
        ASSERT_GT(sar, 0.0) << "no sample aspect in the stream";
        EXPECT_NEAR(AspectValue(First(Probe(out, "stream=sample_aspect_ratio", "v:0"))), sar, 0.01 * sar)
            << "the container's sample aspect is not the stream's " << coded;
        const Image ours = FirstPicture(out, false);
        ASSERT_GT(ours.w, 0);
        // The picture's edges where they cross half its grey (coding blurs
        // them by a few pixels); beyond that blur the bars are black.
        const SDL_Rect box = BrightBox(ours.rgb, ours.w, ours.h, 0x70 / 2);
        ASSERT_GT(box.w, 0);
        const SDL_Rect lit = PictureBox(ours.rgb, ours.w, ours.h, SDL_Rect{0, 0, 0, 0});
        constexpr int kBlur = 8;
        EXPECT_TRUE(lit.x >= box.x - kBlur && lit.y >= box.y - kBlur && lit.x + lit.w <= box.x + box.w + kBlur &&
                    lit.y + lit.h <= box.y + box.h + kBlur)
            << "not black around the picture: " << lit.w << "x" << lit.h << " at " << lit.x << "," << lit.y;
        const double shown = box.w * sar / box.h;
        std::printf("%s into %s: %dx%d, sample aspect %s, picture %dx%d at %d,%d: display aspect %.3f "
                    "(source %.3f)\n",
                    r.video, r.muxer, ours.w, ours.h, coded.c_str(), box.w, box.h, box.x, box.y, shown, aspect);
        EXPECT_NEAR(shown, aspect, 0.02 * aspect);
        EXPECT_NEAR(box.x, ours.w - (box.x + box.w), 4);
        EXPECT_NEAR(box.y, ours.h - (box.y + box.h), 4);
        double gotX = 0, gotY = 0;
        ASSERT_TRUE(RedMarkAt(ours.rgb, ours.w, box, gotX, gotY));
        EXPECT_NEAR(gotX, wantX, 0.05);
        EXPECT_NEAR(gotY, wantY, 0.05);
    }
}

// A sound file whose only picture is its cover: the area shows the cover,
// and a conversion with video makes a still of it as long as the sound.
TEST_F(PictureFidelity, CoverArtIsTheSoundFilesPicture)
{
    const std::string cover = MakeMedia("cover.png", "-f lavfi -i color=c=0x707070:s=160x160,drawbox=x=0:y=0:w=40:"
                                                     "h=40:color=red:t=fill -frames:v 1");
    ASSERT_FALSE(cover.empty());
    const std::string song = MakeMedia("song.mp3", "-f lavfi -i sine=f=440:d=3 -i " + ShellQuote(cover) +
                                                       " -map 0 -map 1 -c:a libmp3lame -c:v png "
                                                       "-disposition:v attached_pic");
    ASSERT_FALSE(song.empty());
    const Image cli = FirstPicture(song);
    double wantX = 0, wantY = 0;
    ASSERT_TRUE(RedMarkAt(cli.rgb, cli.w, SDL_Rect{0, 0, cli.w, cli.h}, wantX, wantY));
    const double seconds = std::atof(First(Probe(song, "stream=duration", "a:0")).c_str());
    ASSERT_GT(seconds, 2.5);

    for (const char* muxer : {"matroska", "avi"}) {
        SCOPED_TRACE(muxer);
        Open(song, muxer);
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        ASSERT_TRUE(m_engine->ReadVideoArea(rgb, w, h));
        const SDL_Rect box = PictureBox(rgb, w, h, m_engine->WatermarkRect());
        ASSERT_GT(box.w, 0) << "the area shows no cover";
        EXPECT_NEAR(static_cast<double>(box.w) / box.h, 1.0, 0.04);
        double gotX = 0, gotY = 0;
        ASSERT_TRUE(RedMarkAt(rgb, w, box, gotX, gotY));
        EXPECT_NEAR(gotX, wantX, 0.06);
        EXPECT_NEAR(gotY, wantY, 0.06);

        // Playing shows it too: its one picture, which stays up.
        ASSERT_EQ(m_engine->StartPlayback(), 1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_engine->PresentedPictures() < 1 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(m_engine->PresentedPictures(), 1);
        ASSERT_TRUE(m_engine->ReadVideoArea(rgb, w, h));
        EXPECT_TRUE(RedMarkAt(rgb, w, PictureBox(rgb, w, h, m_engine->WatermarkRect()), gotX, gotY))
            << "the cover is not on screen while playing";
        m_engine->StopPlayback();

        std::string video, audio;
        DefaultEncoders(video, audio);
        const std::string out = NewPath(std::string("cover.") + (std::strcmp(muxer, "avi") == 0 ? "avi" : "mkv"));
        ASSERT_EQ(Start(video.c_str(), audio.c_str(), out), 1);
        ASSERT_EQ(Finish(), CRunStatus::Done);
        // The still lasts as long as the sound, to within a frame of each
        // (counted in pictures: AVI keeps no times of its own).
        const double frame = 1.0 / Ratio(First(Probe(out, "stream=avg_frame_rate", "v:0")));
        const double pictures = std::atof(First(Probe(out, "stream=nb_read_frames -count_frames", "v:0")).c_str());
        EXPECT_NEAR(pictures * frame, StreamSpan(out, "a:0"), frame + LongestPacket(out, "a:0"));
        EXPECT_NEAR(pictures * frame, seconds, frame + LongestPacket(out, "a:0"));
        const Image ours = FirstPicture(out);
        ASSERT_GT(ours.w, 0);
        ASSERT_TRUE(RedMarkAt(ours.rgb, ours.w, SDL_Rect{0, 0, ours.w, ours.h}, gotX, gotY));
        EXPECT_NEAR(gotX, wantX, 0.03);
        EXPECT_NEAR(gotY, wantY, 0.03);
    }
}

namespace {
// PSNR of a file's pictures against the source's, both turned into RGB by
// the command line (each by its own colour tags).
double RgbPsnr(const std::string& path, const std::string& source)
{
    return Psnr(path, source, "format=gbrp");
}

std::string ColourTags(const std::string& path)
{
    return Probe(path, "stream=color_space,color_primaries,color_transfer,color_range", "v:0");
}

struct ColourClip {
    const char* name;
    const char* make; // ffmpeg arguments after the lavfi source
};

// Saturated colour bars in each coding, tagged as coded.
const ColourClip kColourClips[] = {
    {"bt709.mp4", "-vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -colorspace bt709 "
                  "-color_primaries bt709 -color_trc bt709 -color_range tv -c:v libx264 -crf 10"},
    {"bt2020_10bit.mkv", "-vf scale=out_color_matrix=bt2020:out_range=tv,format=yuv420p10le -colorspace bt2020nc "
                         "-color_primaries bt2020 -color_trc smpte2084 -color_range tv -c:v libx265 -crf 10 "
                         "-x265-params log-level=none"},
    {"full_range.mkv", "-vf scale=out_color_matrix=bt601:out_range=pc,format=yuv420p -colorspace smpte170m "
                       "-color_range pc -c:v ffv1"},
};

std::string MakeColourClip(const ColourClip& c, const std::string& size = "320x180")
{
    const std::string name = size == "320x180" ? std::string(c.name) : size + "_" + c.name;
    return MakeMedia(name, "-f lavfi -i smptebars=s=" + size + ":r=25:d=0.4 " + c.make);
}
} // namespace

// The area shows the colours the command line turns the picture into, at
// the area's size and made smaller (halved first where it can be).
TEST_F(PictureFidelity, AreaShowsTheColoursAsCoded)
{
    struct Size {
        const char* text;
        int w;
    };
    for (const Size size : {Size{"320x180", 320}, Size{"640x360", 640}}) {
        for (const ColourClip& c : kColourClips) {
            SCOPED_TRACE(std::string(c.name) + " at " + size.text);
            const std::string clip = MakeColourClip(c, size.text);
            ASSERT_FALSE(clip.empty());
            const Image cli = FirstPicture(clip);
            ASSERT_EQ(cli.w, size.w);
            Open(clip, "matroska");
            std::vector<uint8_t> rgb;
            int w = 0, h = 0;
            ASSERT_TRUE(m_engine->ReadVideoArea(rgb, w, h));
            const SDL_Rect box = PictureBox(rgb, w, h, m_engine->WatermarkRect());
            ASSERT_GT(box.w, 0);
            // The middle of each of the seven top bars (two-thirds of the
            // height), where a bar is flat: the area's 16-bit pixels are
            // within 10 of the command line's.
            for (int bar = 0; bar < 7; ++bar) {
                const double fx = (bar + 0.5) / 7.0, fy = 0.33;
                const Rgb want = PixelAt(cli.rgb, cli.w, static_cast<int>(fx * cli.w), static_cast<int>(fy * cli.h));
                const Rgb got =
                    PixelAt(rgb, w, box.x + static_cast<int>(fx * box.w), box.y + static_cast<int>(fy * box.h));
                EXPECT_NEAR(got.r, want.r, 10) << "bar " << bar;
                EXPECT_NEAR(got.g, want.g, 10) << "bar " << bar;
                EXPECT_NEAR(got.b, want.b, 10) << "bar " << bar;
            }
        }
    }
}

// Converted files carry the source's colour tags as the command line's do,
// and come as close to the source in RGB (within 1 dB).
TEST_F(PictureFidelity, ConvertedFilesKeepTheColours)
{
    for (const ColourClip& c : kColourClips) {
        for (const char* muxer : {"mp4", "matroska"}) {
            SCOPED_TRACE(std::string(c.name) + " into " + muxer);
            const std::string clip = MakeColourClip(c);
            ASSERT_FALSE(clip.empty());
            Open(clip, muxer);
            std::string video, audio;
            DefaultEncoders(video, audio);
            const std::string ext = std::strcmp(muxer, "mp4") == 0 ? ".mp4" : ".mkv";
            const std::string out = NewPath(std::string("colours_") + c.name + ext);
            ASSERT_EQ(Start(video.c_str(), nullptr, out), 1);
            ASSERT_EQ(Finish(), CRunStatus::Done);
            const std::string cli = TestDir() + "/cli_colours_" + c.name + ext;
            ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(clip) + " -c:v " + video + " -f " +
                                 muxer + " " + ShellQuote(cli)),
                      0);
            EXPECT_EQ(ColourTags(out), ColourTags(cli)) << video;
            const double ours = RgbPsnr(out, clip), theirs = RgbPsnr(cli, clip);
            std::printf("%s into %s (%s): PSNR %.2f dB against the source (command line %.2f dB)\n", c.name,
                        muxer, video.c_str(), ours, theirs);
            ASSERT_GT(theirs, 0.0);
            EXPECT_GT(ours, theirs - 1.0) << video << ": " << ours << " dB against " << theirs;
        }
    }
}

LUMATRANS_DISPLAY_TEST_MAIN()
