// The video area full screen and back: its size, the picture's display
// aspect and the watermark's place read back from the screen, play and
// conversion going on through the switches, and Esc.
#include "app/full_screen.h"
#include "app/lumatrans_dlg.h"
#include "app/resource.h"
#include "platform/qt_video_widget.h"
#include "tests/support/media.h"
#include "tests/support/pixels.h"
#include "tests/support/qt_display_main.h"
#include "tests/support/ui_helpers.h"

#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// Grey pictures stored 3:2 with pixels of 8/9: shown 4:3. A picture shown
// without its pixels' aspect would be 3:2, and the 5:4 screen gives it bars
// either way, so a stretched picture shows in its box.
constexpr double kClipAspect = 4.0 / 3;

std::string GreyClip(const char* name, int seconds)
{
    return MakeMedia(name, "-f lavfi -i color=c=0x707070:s=360x240:r=25:d=" + std::to_string(seconds) +
                               ",setsar=8/9 -c:v mpeg4 -q:v 2");
}

struct Shown {
    int w = 0, h = 0;
    SDL_Rect picture{};
    SDL_Rect text{}; // the watermark's white pixels
};

Shown ReadShown(CMediaEngine& engine)
{
    Shown s;
    std::vector<uint8_t> rgb;
    if (!engine.ReadVideoArea(rgb, s.w, s.h))
        return {};
    s.picture = PictureBox(rgb, s.w, s.h, engine.WatermarkRect());
    s.text = BrightBox(rgb, s.w, s.h, 200);
    return s;
}

class FullScreen : public ShownDialog {
protected:
    CFullScreen& Switch() { return *Dlg().findChild<CFullScreen*>(); }
    QWidget& Video() { return *Dlg().findChild<CQtVideoWidget*>(); }
    QSize ScreenPixels()
    {
        const qreal ratio = Dlg().devicePixelRatioF();
        const QSize logical = Dlg().screen()->geometry().size();
        return QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
    }
    bool AreaIs(const QSize& size)
    {
        return WaitUntil(
            [&] { return Dlg().m_engine.AreaWidth() == size.width() && Dlg().m_engine.AreaHeight() == size.height(); },
            10000);
    }
    void Open(const std::string& path)
    {
        Dlg().SetOpenChooser([path] { return path; });
        Control<QPushButton>(Dlg(), IDC_OPEN)->click();
    }
    bool WaitForIdle() { return WaitUntil([this] { return Dlg().GetDlgItem(IDC_START)->isEnabled(); }, 120000); }
    // A key as the user types it: to the focused widget (to the dialog
    // while its window is not active).
    void Key(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &Dlg(), key);
    }
};
} // namespace

// Full screen by double-click and by F, back by Esc, double-click and F:
// the area is the screen, the picture keeps its display aspect between
// bars, the watermark sits at the top centre; back, everything is as it was.
TEST_F(FullScreen, FillsTheScreenWithTheAspectKeptAndComesBackAsItWas)
{
    const std::string clip = GreyClip("grey_still.mp4", 1);
    ASSERT_FALSE(clip.empty());
    Open(clip);
    CMediaEngine& engine = Dlg().m_engine;
    ASSERT_GT(engine.VideoStreamIndex(), -1) << "the clip did not open";
    const QSize normal(engine.AreaWidth(), engine.AreaHeight());
    const QRect dialogRect = Dlg().geometry();
    const Shown before = ReadShown(engine);
    ASSERT_GT(before.picture.w, 0);

    enum class Way { DoubleClick, KeyF, Esc };
    const struct {
        Way in, out;
        const char* name;
    } rows[] = {
        {Way::DoubleClick, Way::Esc, "double-click in, Esc out"},
        {Way::KeyF, Way::DoubleClick, "F in, double-click out"},
        {Way::DoubleClick, Way::KeyF, "double-click in, F out"},
    };
    auto act = [this](Way way) {
        if (way == Way::DoubleClick) {
            QTest::mouseDClick(&Video(), Qt::LeftButton, Qt::NoModifier, Video().rect().center());
        } else {
            // The keys go to the video area once it has been clicked.
            QTest::mouseClick(&Video(), Qt::LeftButton, Qt::NoModifier, Video().rect().center());
            Key(way == Way::KeyF ? Qt::Key_F : Qt::Key_Escape);
        }
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        act(row.in);
        ASSERT_TRUE(Switch().IsOn());
        ASSERT_TRUE(AreaIs(ScreenPixels())) << engine.AreaWidth() << "x" << engine.AreaHeight();
        EXPECT_FALSE(Dlg().GetDlgItem(IDC_START)->isVisible());
        const Shown full = ReadShown(engine);
        ASSERT_EQ(full.w, ScreenPixels().width());
        ASSERT_EQ(full.h, ScreenPixels().height());
        EXPECT_NEAR(static_cast<double>(full.picture.w) / full.picture.h, kClipAspect, 0.02 * kClipAspect)
            << full.picture.w << "x" << full.picture.h;
        EXPECT_TRUE(full.picture.w >= full.w - 2 || full.picture.h >= full.h - 2) << "as large as fits";
        EXPECT_NEAR(full.picture.x, full.w - (full.picture.x + full.picture.w), 3) << "centred";
        EXPECT_NEAR(full.picture.y, full.h - (full.picture.y + full.picture.h), 3) << "centred";
        ASSERT_GT(full.text.w, 0) << "no watermark";
        EXPECT_NEAR(full.text.x, full.w - (full.text.x + full.text.w), 4) << "watermark centred";
        EXPECT_GE(full.text.y, 5);
        EXPECT_LT(full.text.y, 5 + engine.WatermarkRect().h) << "watermark at the top";

        act(row.out);
        ASSERT_FALSE(Switch().IsOn());
        ASSERT_TRUE(AreaIs(normal));
        EXPECT_TRUE(Dlg().GetDlgItem(IDC_START)->isVisible());
        EXPECT_EQ(Dlg().geometry(), dialogRect);
        const Shown back = ReadShown(engine);
        EXPECT_EQ(back.w, normal.width());
        EXPECT_EQ(back.h, normal.height());
        EXPECT_TRUE(SDL_RectEquals(&back.picture, &before.picture))
            << back.picture.x << "," << back.picture.y << " " << back.picture.w << "x" << back.picture.h;
        EXPECT_TRUE(SDL_RectEquals(&back.text, &before.text)) << "watermark";
    }
}

// Esc leaves full screen and keeps the dialog; outside full screen it ends
// the dialog as before.
TEST_F(FullScreen, EscComesBackAndOnlyThenEndsTheDialog)
{
    QTest::mouseDClick(&Video(), Qt::LeftButton, Qt::NoModifier, Video().rect().center());
    ASSERT_TRUE(Switch().IsOn());
    QTest::keyClick(&Dlg(), Qt::Key_Escape);
    EXPECT_FALSE(Switch().IsOn());
    EXPECT_TRUE(Dlg().isVisible()) << "Esc in full screen ended the dialog";
    QTest::keyClick(&Dlg(), Qt::Key_Escape);
    EXPECT_FALSE(Dlg().isVisible()) << "Esc outside full screen ends the dialog";
}

// Play goes on through both switches: the same run, pictures presented
// before, between and after them, and it ends as done.
TEST_F(FullScreen, PlayGoesOnThroughTheSwitch)
{
    const std::string clip = GreyClip("grey_play.mp4", 4);
    ASSERT_FALSE(clip.empty());
    Open(clip);
    CMediaEngine& engine = Dlg().m_engine;
    const QSize normal(engine.AreaWidth(), engine.AreaHeight());
    Tick(Dlg(), false, false);
    Control<QPushButton>(Dlg(), IDC_START)->click();
    ASSERT_TRUE(engine.Playing());
    const uint32_t run = engine.RunNumber();
    auto presentedGrows = [&engine](int by) {
        const int from = engine.PresentedPictures();
        return WaitUntil([&] { return engine.PresentedPictures() >= from + by; }, 20000);
    };
    ASSERT_TRUE(presentedGrows(3));
    Switch().Enter();
    ASSERT_TRUE(AreaIs(ScreenPixels()));
    ASSERT_TRUE(engine.Playing()) << "the clip ended before the switch: nothing checked";
    EXPECT_TRUE(presentedGrows(3)) << "play stopped showing pictures in full screen";
    const Shown full = ReadShown(engine);
    EXPECT_NEAR(static_cast<double>(full.picture.w) / full.picture.h, kClipAspect, 0.02 * kClipAspect);
    // A snapshot saves what the area shows, at the screen's size.
    const std::string shot = TestDir() + "/full_screen_shot.png";
    engine.SetSnapshotChooser([shot](const std::string&) -> std::optional<std::string> { return shot; });
    ASSERT_EQ(engine.TakeSnapshot(), 1);
    EXPECT_EQ(Probe(shot, "stream=width,height"),
              std::to_string(ScreenPixels().width()) + "\n" + std::to_string(ScreenPixels().height()));
    Switch().Leave();
    ASSERT_TRUE(AreaIs(normal));
    EXPECT_TRUE(presentedGrows(3)) << "play stopped showing pictures after coming back";
    EXPECT_EQ(engine.RunNumber(), run) << "the run was started again";
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(engine.PlayStatus(), CRunStatus::Done);
    EXPECT_EQ(engine.PresentedPictures(), CountVideoFrames(clip)) << "a picture lost or shown twice";
}

// A picture shown at half its size or less is halved before scaling; in full
// screen the same video is shown larger, and then keeps its finest detail: a
// grid of one-pixel lines shown at its own size is still a grid, not the
// grey that halving leaves of it.
TEST_F(FullScreen, PlayInFullScreenKeepsTheFinestDetail)
{
    const std::string clip = MakeMedia("grid.mkv", "-f lavfi -i color=c=white:s=1280x720:r=25:d=3,"
                                                   "drawgrid=w=2:h=2:t=1:c=black -pix_fmt yuv420p -c:v ffv1");
    ASSERT_FALSE(clip.empty());
    Open(clip);
    CMediaEngine& engine = Dlg().m_engine;
    ASSERT_LE(engine.AreaWidth() * 2, 1280) << "the area is too large for the picture to be halved";
    Switch().Enter();
    ASSERT_TRUE(AreaIs(ScreenPixels()));
    ASSERT_GE(ScreenPixels().width(), 1280) << "the screen cannot show the grid at its size";
    Tick(Dlg(), false, false);
    Control<QPushButton>(Dlg(), IDC_START)->click();
    ASSERT_TRUE(WaitUntil([&engine] { return engine.PresentedPictures() >= 3; }, 20000));
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(engine.ReadVideoArea(rgb, w, h));
    const SDL_Rect box = PictureBox(rgb, w, h, engine.WatermarkRect());
    ASSERT_GT(box.w, 0);
    // A quarter of the grid's pixels are white.
    long white = 0;
    for (int y = box.y; y < box.y + box.h; ++y)
        for (int x = box.x; x < box.x + box.w; ++x)
            white += PixelAt(rgb, w, x, y).g > 200;
    EXPECT_NEAR(static_cast<double>(white) / (static_cast<long>(box.w) * box.h), 0.25, 0.05);
    Control<QPushButton>(Dlg(), IDC_STOP)->click();
    ASSERT_TRUE(WaitForIdle());
}

// A conversion goes on through both switches and writes every picture; its
// display keeps showing them.
TEST_F(FullScreen, ConversionGoesOnThroughTheSwitch)
{
    // Long and detailed enough that the conversion outlasts both switches.
    const std::string clip = MakeMedia("busy.mp4", "-f lavfi -i testsrc=size=640x480:rate=25:duration=60 -c:v mpeg4");
    ASSERT_FALSE(clip.empty());
    const std::string output = TestDir() + "/busy_new_0.avi";
    std::remove(output.c_str());
    Open(clip);
    CMediaEngine& engine = Dlg().m_engine;
    const QSize normal(engine.AreaWidth(), engine.AreaHeight());
    ASSERT_GE(ChooseContainer(Dlg(), "avi(avi格式文件)"), 0);
    Tick(Dlg(), true, false);
    Control<QPushButton>(Dlg(), IDC_START)->click();
    ASSERT_TRUE(engine.Converting());
    ASSERT_TRUE(WaitUntil([&] { return engine.ConvertShownPictures() > 0; }, 20000));
    Switch().Enter();
    ASSERT_TRUE(AreaIs(ScreenPixels()));
    const int shownAtSwitch = engine.ConvertShownPictures();
    const bool convertingAcross = engine.Converting();
    Switch().Leave();
    ASSERT_TRUE(AreaIs(normal));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(convertingAcross) << "the conversion ended before the switch: nothing checked";
    EXPECT_GT(engine.ConvertShownPictures(), shownAtSwitch) << "the display stopped";
    EXPECT_EQ(engine.ConversionStatus(), CRunStatus::Done);
    ASSERT_TRUE(FileExists(output));
    EXPECT_EQ(CountVideoFrames(output), CountVideoFrames(clip)) << "pictures lost or doubled";
}

LUMATRANS_QT_DISPLAY_TEST_MAIN()
