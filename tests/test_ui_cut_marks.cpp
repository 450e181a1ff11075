// The marks and picture steps on the real dialog: while paused "." and ","
// show the next and the previous picture, the title then reads to the
// hundredth; I and O set the marks at the picture on screen, keeping In
// before Out; the title and the bottom line say them; Backspace and a new
// Open clear them. Expected times come from the clip's own rate (25
// pictures a second). While paused with marks set, the bar along the video
// area's bottom shows them on screen, and never in a snapshot.
#include "app/lumatrans_dlg.h"
#include "app/report_line.h"
#include "app/resource.h"
#include "tests/support/media.h"
#include "tests/support/pixels.h"
#include "tests/support/qt_display_main.h"
#include "tests/support/ui_helpers.h"

#include <QPushButton>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr int64_t kPictureUs = 40000;

std::string Clip()
{
    return MakeMedia("marks_clip.avi", "-f lavfi -i testsrc=size=320x240:rate=25:duration=30 "
                                       "-f lavfi -i sine=duration=30 -c:v mpeg4 -c:a mp2");
}

// m:ss.hh as the title and the bottom line write a time.
std::string Hundredths(int64_t us)
{
    char text[32];
    const long long h = us / 10000;
    std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", h / 6000, (h / 100) % 60, h % 100);
    return text;
}

// One colour all over, for a picture whose every pixel is known.
std::string PlainClip()
{
    return MakeMedia("marks_plain.avi", "-f lavfi -i color=c=0x2050a0:size=320x240:rate=25:duration=30 "
                                        "-f lavfi -i sine=duration=30 -c:v mpeg4 -q:v 2 -c:a mp2");
}

// RGB24 pixels that ffmpeg writes for what the command decodes.
std::vector<Rgb> FfmpegPixels(const std::string& command)
{
    std::string text;
    if (RunCommand(command + " -f rawvideo -pix_fmt rgb24 - | od -An -v -tu1", &text) != 0)
        return {};
    std::istringstream in(text);
    std::vector<Rgb> pixels;
    for (int r, g, b; in >> r >> g >> b;)
        pixels.push_back(Rgb{r, g, b});
    return pixels;
}

// The bar's pieces by their look: the marked part amber, the track a dark
// grey, the marker white.
bool IsPart(const Rgb& p)
{
    return p.r > 200 && p.g > 120 && p.g < 220 && p.b < 80;
}
bool IsTrack(const Rgb& p)
{
    return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) < 16 && p.g > 40 && p.g < 110;
}
bool IsMarker(const Rgb& p)
{
    return p.r > 230 && p.g > 230 && p.b > 230;
}
bool Near(const Rgb& p, const Rgb& q, int by)
{
    return std::abs(p.r - q.r) <= by && std::abs(p.g - q.g) <= by && std::abs(p.b - q.b) <= by;
}

// Columns of a row where pixels of a kind begin and end (-1: none).
struct Columns {
    int first = -1;
    int last = -1;
};
Columns RunOf(const std::vector<Rgb>& row, bool (*kind)(const Rgb&))
{
    Columns run;
    for (int x = 0; x < static_cast<int>(row.size()); ++x)
        if (kind(row[x])) {
            if (run.first < 0)
                run.first = x;
            run.last = x;
        }
    return run;
}

class CutMarks : public ShownDialog {
protected:
    CMediaEngine& Engine() { return Dlg().m_engine; }
    void Open(const std::string& path)
    {
        Dlg().SetOpenChooser([path] { return path; });
        Control<QPushButton>(Dlg(), IDC_OPEN)->click();
    }
    void StartPaused(const std::string& clip = Clip())
    {
        ASSERT_FALSE(clip.empty());
        Open(clip);
        Tick(Dlg(), false, false);
        Control<QPushButton>(Dlg(), IDC_START)->click();
        ASSERT_TRUE(Engine().Playing());
        ASSERT_TRUE(WaitUntil([this] { return Engine().PresentedPictures() >= 10; }, 20000));
        QTest::keyClick(&Dlg(), Qt::Key_Space);
        ASSERT_TRUE(Engine().PlaybackPaused());
    }
    // Presses key and waits until the picture its seek lands on is up and
    // is the position.
    void Step(Qt::Key key)
    {
        CPresentationLog& log = Engine().PresentationLog();
        log.Enable();
        QTest::keyClick(&Dlg(), key);
        ASSERT_TRUE(WaitUntil([&] { return !log.Entries().empty(); }, 20000)) << "key " << key;
        const int64_t landed = log.Entries().back().ptsUs - Engine().InputStartUs();
        ASSERT_TRUE(WaitUntil([&] { return Engine().PlayPositionUs() == landed; }, 20000));
    }
    std::string Title() { return Dlg().windowTitle().toStdString(); }
    // Row y of the video area as the X server holds it (empty when it
    // cannot be read).
    std::vector<Rgb> WindowRow(int y)
    {
        std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
        if (!display)
            return {};
        const int w = Engine().AreaWidth();
        XImage* image = XGetImage(display.get(), static_cast<Window>(Engine().VideoWindowHandle()), 0, y,
                                  static_cast<unsigned>(w), 1, AllPlanes, ZPixmap);
        if (!image)
            return {};
        std::vector<Rgb> row;
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, 0);
            row.push_back(Rgb{static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                              static_cast<int>(p & 0xff)});
        }
        XDestroyImage(image);
        return row;
    }
    std::vector<Rgb> BottomRow() { return WindowRow(Engine().AreaHeight() - 1); }
};
} // namespace

TEST_F(CutMarks, StepsWhilePausedMoveOnePictureAndTheTitleReadsHundredths)
{
    StartPaused();
    const int64_t at = Engine().PlayPositionUs();
    Step(Qt::Key_Period);
    EXPECT_EQ(Engine().PlayPositionUs(), at + kPictureUs);
    Step(Qt::Key_Period);
    EXPECT_EQ(Engine().PlayPositionUs(), at + 2 * kPictureUs);
    Step(Qt::Key_Comma);
    EXPECT_EQ(Engine().PlayPositionUs(), at + kPictureUs);
    EXPECT_TRUE(Engine().PlaybackPaused());
    EXPECT_TRUE(WaitUntil([&] { return Title().find(Hundredths(at + kPictureUs)) != std::string::npos; }, 2000))
        << Title();
    // Playing on goes from the picture on screen (a seek there, for the
    // sound), and the keys keep their usual meaning.
    const int stepped = Engine().PlaySeeksDone();
    QTest::keyClick(&Dlg(), Qt::Key_Space);
    ASSERT_FALSE(Engine().PlaybackPaused());
    ASSERT_TRUE(WaitUntil([&] { return Engine().PlaySeeksDone() > stepped; }, 20000));
    const int seeks = Engine().PlaySeeksDone();
    QTest::keyClick(&Dlg(), Qt::Key_Period);
    EXPECT_EQ(Engine().PlaySeeksDone(), seeks);
    EXPECT_FALSE(Engine().PlaybackPaused());
    EXPECT_TRUE(WaitUntil([&] { return Engine().PlayPositionUs() > at + kPictureUs; }, 20000));
}

TEST_F(CutMarks, KeysSetAndClearTheMarksAtThePictureOnScreen)
{
    StartPaused();
    QTest::keyClick(&Dlg(), Qt::Key_I);
    const int64_t in = Engine().PlayPositionUs();
    EXPECT_EQ(Engine().InMarkUs(), in);
    EXPECT_EQ(Dlg().StatusLine().toStdString(), "入点 " + Hundredths(in));
    for (int i = 0; i < 5; ++i)
        Step(Qt::Key_Period);
    QTest::keyClick(&Dlg(), Qt::Key_O);
    const int64_t out = in + 5 * kPictureUs;
    EXPECT_EQ(Engine().OutMarkUs(), out);
    EXPECT_EQ(Dlg().StatusLine().toStdString(), "入点 " + Hundredths(in) + " · 出点 " + Hundredths(out) + " · 0.20 秒");
    EXPECT_NE(Title().find("入点 " + Hundredths(in) + " – 出点 " + Hundredths(out)), std::string::npos) << Title();
    // In at or after Out clears Out.
    Step(Qt::Key_Period);
    QTest::keyClick(&Dlg(), Qt::Key_I);
    EXPECT_EQ(Engine().InMarkUs(), out + kPictureUs);
    EXPECT_EQ(Engine().OutMarkUs(), AV_NOPTS_VALUE);
    QTest::keyClick(&Dlg(), Qt::Key_Backspace);
    EXPECT_FALSE(Engine().HasMarks());
    EXPECT_EQ(Dlg().StatusLine().toStdString(), "入点和出点已清除");
    // With nothing left to clear, Backspace says nothing new.
    QTest::keyClick(&Dlg(), Qt::Key_Backspace);
    EXPECT_EQ(Dlg().StatusLine().toStdString(), "入点和出点已清除");
    // A new Open clears them too (once play mode is stopped: Open waits).
    QTest::keyClick(&Dlg(), Qt::Key_O);
    EXPECT_TRUE(Engine().HasMarks());
    Control<QPushButton>(Dlg(), IDC_STOP)->click();
    ASSERT_TRUE(WaitUntil([this] { return Dlg().GetDlgItem(IDC_OPEN)->isEnabled(); }, 20000));
    EXPECT_TRUE(Engine().HasMarks());
    Open(Clip());
    EXPECT_FALSE(Engine().HasMarks());
}

// Marks set with the keys cut the conversion Start makes next: five
// pictures from In.
TEST_F(CutMarks, MarksFromTheKeysCutTheConversion)
{
    StartPaused();
    QTest::keyClick(&Dlg(), Qt::Key_I);
    for (int i = 0; i < 5; ++i)
        Step(Qt::Key_Period);
    QTest::keyClick(&Dlg(), Qt::Key_O);
    ASSERT_EQ(Engine().OutMarkUs() - Engine().InMarkUs(), 5 * kPictureUs);
    Control<QPushButton>(Dlg(), IDC_STOP)->click();
    ASSERT_TRUE(WaitUntil([this] { return Dlg().GetDlgItem(IDC_START)->isEnabled(); }, 20000));
    Tick(Dlg(), true, true);
    Control<QPushButton>(Dlg(), IDC_START)->click();
    ASSERT_TRUE(Engine().Converting());
    ASSERT_TRUE(WaitUntil([this] { return Dlg().GetDlgItem(IDC_START)->isEnabled(); }, 60000));
    std::string out;
    RunCommand("ls " + ShellQuote(TestDir()) + " | grep '^marks_clip_new_0\\.'", &out);
    ASSERT_FALSE(out.empty()) << "no converted file";
    const std::string path = TestDir() + "/" + out.substr(0, out.find('\n'));
    EXPECT_EQ(CountVideoFrames(path), 5) << path;
}

// With marks set and the run paused, the bottom row of the video area on
// screen is the bar: the marked part from In to Out of the area's width
// (by the clip's duration as ffprobe gives it), the track around it, the
// marker at the picture on screen. A snapshot taken then is the picture
// alone; Backspace, and a stop, take the bar away.
TEST_F(CutMarks, TheBarShowsTheMarksOnScreenAndNeverInASnapshot)
{
    const std::string clip = PlainClip();
    StartPaused(clip);
    const double lengthUs = std::atof(Probe(clip, "format=duration").c_str()) * 1e6;
    ASSERT_GT(lengthUs, 0);
    const std::vector<Rgb> colour =
        FfmpegPixels("ffmpeg -nostdin -v error -i " + ShellQuote(clip) + " -frames:v 1 -vf crop=2:2:160:120");
    ASSERT_EQ(colour.size(), 4u);
    // The picture or the black beside it, and nothing else.
    auto pictureOnly = [&colour](const std::vector<Rgb>& row) {
        return !row.empty() && std::all_of(row.begin(), row.end(), [&colour](const Rgb& p) {
            return Near(p, colour[0], 24) || Near(p, Rgb{0, 0, 0}, 24);
        });
    };
    ASSERT_TRUE(pictureOnly(BottomRow())) << "a bar before any mark";

    QTest::keyClick(&Dlg(), Qt::Key_I);
    Step(Qt::Key_Right);
    Step(Qt::Key_Right);
    QTest::keyClick(&Dlg(), Qt::Key_O);
    const int64_t in = Engine().InMarkUs(), out = Engine().OutMarkUs();
    ASSERT_NE(in, AV_NOPTS_VALUE);
    ASSERT_GT(out, in + 5000000);
    const int w = Engine().AreaWidth();
    const double inX = in / lengthUs * w, outX = out / lengthUs * w;
    std::vector<Rgb> row;
    ASSERT_TRUE(WaitUntil([&] { return RunOf(row = BottomRow(), IsPart).first >= 0; }, 5000)) << "no bar";
    auto expectBar = [&](const std::vector<Rgb>& bar, const char* when) {
        const Columns part = RunOf(bar, IsPart), marker = RunOf(bar, IsMarker);
        std::printf("[ note ] %s: area %d wide, In at %.1f, Out at %.1f; part %d..%d, marker %d..%d\n", when, w, inX,
                    outX, part.first, part.last, marker.first, marker.last);
        EXPECT_NEAR(part.first, inX, 3) << when;
        // The marker stands at Out, on the part's end.
        EXPECT_NEAR(std::max(part.last, marker.last) + 1, outX, 3) << when;
        EXPECT_NEAR((marker.first + marker.last + 1) / 2.0, outX, 3) << when;
        EXPECT_TRUE(IsTrack(bar[0]) && IsTrack(bar[w - 1])) << when;
    };
    expectBar(row, "paused with marks");

    const std::string shot = TestDir() + "/marks_shot.png";
    Engine().SetSnapshotChooser([shot](const std::string&) -> std::optional<std::string> { return shot; });
    Control<QPushButton>(Dlg(), IDC_SNAPSHOT)->click();
    ASSERT_EQ(Engine().SavedSnapshotPath(), shot);
    const std::vector<Rgb> shotRows =
        FfmpegPixels("ffmpeg -nostdin -v error -i " + ShellQuote(shot) + " -vf crop=iw:2:0:ih-2");
    ASSERT_EQ(shotRows.size(), static_cast<size_t>(2 * w));
    EXPECT_TRUE(pictureOnly(shotRows)) << "the bar is in the snapshot";
    // The area shows the bar again after the read.
    ASSERT_TRUE(WaitUntil([&] { return RunOf(row = BottomRow(), IsPart).first >= 0; }, 5000));
    expectBar(row, "after the snapshot");

    QTest::keyClick(&Dlg(), Qt::Key_Backspace);
    EXPECT_TRUE(WaitUntil([&] { return pictureOnly(BottomRow()); }, 5000)) << "the bar stays after Backspace";
    // Out alone marks from the start, In alone up to the end.
    QTest::keyClick(&Dlg(), Qt::Key_O);
    ASSERT_TRUE(WaitUntil([&] { return RunOf(row = BottomRow(), IsPart).first >= 0; }, 5000));
    EXPECT_EQ(RunOf(row, IsPart).first, 0);
    EXPECT_NEAR(std::max(RunOf(row, IsPart).last, RunOf(row, IsMarker).last) + 1, outX, 3);
    QTest::keyClick(&Dlg(), Qt::Key_Backspace);
    Step(Qt::Key_Left);
    QTest::keyClick(&Dlg(), Qt::Key_I);
    const double inAloneX = Engine().InMarkUs() / lengthUs * w;
    ASSERT_TRUE(WaitUntil([&] { return RunOf(row = BottomRow(), IsPart).first >= 0; }, 5000));
    EXPECT_NEAR(std::min(RunOf(row, IsPart).first, RunOf(row, IsMarker).first), inAloneX, 3);
    EXPECT_EQ(RunOf(row, IsPart).last, w - 1);
    Control<QPushButton>(Dlg(), IDC_STOP)->click();
    EXPECT_TRUE(Engine().HasMarks());
    EXPECT_TRUE(WaitUntil([&] { return pictureOnly(BottomRow()); }, 5000)) << "the bar stays after Stop";
}

// With the marks set, Start in play mode plays the part: five pictures from
// the one at In, then the run ends by itself and the dialog is as at the
// end of a file (Start enabled and focused). The marks were set during the
// earlier run without restarting it.
TEST_F(CutMarks, StartPlaysThePartAndEndsByItselfAtOut)
{
    StartPaused();
    QTest::keyClick(&Dlg(), Qt::Key_I);
    for (int i = 0; i < 5; ++i)
        Step(Qt::Key_Period);
    QTest::keyClick(&Dlg(), Qt::Key_O);
    const int64_t in = Engine().InMarkUs();
    ASSERT_EQ(Engine().OutMarkUs() - in, 5 * kPictureUs);
    EXPECT_TRUE(Engine().Playing()) << "a mark restarted the run";
    Control<QPushButton>(Dlg(), IDC_STOP)->click();
    ASSERT_TRUE(WaitUntil([this] { return Dlg().GetDlgItem(IDC_START)->isEnabled(); }, 20000));

    CPresentationLog& log = Engine().PresentationLog();
    log.Enable(); // drops what the earlier run showed
    Control<QPushButton>(Dlg(), IDC_START)->click();
    ASSERT_TRUE(Engine().Playing());
    // The clip lasts 30 s: only the part's end ends the run this soon.
    ASSERT_TRUE(WaitUntil([this] { return Dlg().GetDlgItem(IDC_START)->isEnabled(); }, 20000)) << "the part never ended";
    EXPECT_FALSE(Engine().Playing());
    EXPECT_EQ(Dlg().focusWidget(), Dlg().GetDlgItem(IDC_START));
    EXPECT_FALSE(Dlg().GetDlgItem(IDC_STOP)->isEnabled());
    const auto shown = log.Entries();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown.front().ptsUs - Engine().InputStartUs(), in);
    EXPECT_EQ(shown.back().ptsUs - Engine().InputStartUs(), in + 4 * kPictureUs);
}

LUMATRANS_QT_DISPLAY_TEST_MAIN()
