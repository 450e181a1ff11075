// The marks and picture steps on the real dialog: while paused "." and ","
// show the next and the previous picture, the title then reads to the
// hundredth; I and O set the marks at the picture on screen, keeping In
// before Out; the title and the bottom line say them; Backspace and a new
// Open clear them. Expected times come from the clip's own rate (25
// pictures a second).
#include "app/lumatrans_dlg.h"
#include "app/report_line.h"
#include "app/resource.h"
#include "tests/support/media.h"
#include "tests/support/qt_display_main.h"
#include "tests/support/ui_helpers.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

class CutMarks : public ShownDialog {
protected:
    CMediaEngine& Engine() { return Dlg().m_engine; }
    void Open(const std::string& path)
    {
        Dlg().SetOpenChooser([path] { return path; });
        Control<QPushButton>(Dlg(), IDC_OPEN)->click();
    }
    void StartPaused()
    {
        const std::string clip = Clip();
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
    EXPECT_EQ(Dlg().StatusLine().toStdString(), "In " + Hundredths(in));
    for (int i = 0; i < 5; ++i)
        Step(Qt::Key_Period);
    QTest::keyClick(&Dlg(), Qt::Key_O);
    const int64_t out = in + 5 * kPictureUs;
    EXPECT_EQ(Engine().OutMarkUs(), out);
    EXPECT_EQ(Dlg().StatusLine().toStdString(), "In " + Hundredths(in) + " · Out " + Hundredths(out) + " · 0.20 s");
    EXPECT_NE(Title().find("In " + Hundredths(in) + " – Out " + Hundredths(out)), std::string::npos) << Title();
    // In at or after Out clears Out.
    Step(Qt::Key_Period);
    QTest::keyClick(&Dlg(), Qt::Key_I);
    EXPECT_EQ(Engine().InMarkUs(), out + kPictureUs);
    EXPECT_EQ(Engine().OutMarkUs(), AV_NOPTS_VALUE);
    QTest::keyClick(&Dlg(), Qt::Key_Backspace);
    EXPECT_FALSE(Engine().HasMarks());
    EXPECT_EQ(Dlg().StatusLine().toStdString(), std::string(kNormalStatusText));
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
