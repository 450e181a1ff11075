// The player's keys in the dialog: Space, Left, Right and Home reach the
// play run from the dialog, its video area and any control that has no use
// for the key; a focused button keeps Space for pressing it; during a
// conversion and with nothing running the keys keep their usual meaning.
#include "app/lumatrans_dlg.h"
#include "app/resource.h"
#include "platform/qt_video_widget.h"
#include "tests/support/media.h"
#include "tests/support/qt_display_main.h"
#include "tests/support/ui_helpers.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
std::string LongClip()
{
    return MakeMedia("keys_long.avi", "-f lavfi -i testsrc=size=320x240:rate=25:duration=30 "
                                      "-f lavfi -i sine=duration=30 -c:v mpeg4 -c:a mp2");
}

void Open(CLumatransDlg& dlg, const std::string& path)
{
    dlg.SetOpenChooser([path] { return path; });
    Control<QPushButton>(dlg, IDC_OPEN)->click();
}

class PlayKeys : public ShownDialog {
protected:
    CMediaEngine& Engine() { return Dlg().m_engine; }
    // Starts play mode (no box ticked) on the long clip and waits for its
    // first pictures.
    void StartPlaying()
    {
        const std::string clip = LongClip();
        ASSERT_FALSE(clip.empty());
        Open(Dlg(), clip);
        Tick(Dlg(), false, false);
        Control<QPushButton>(Dlg(), IDC_START)->click();
        ASSERT_TRUE(Engine().Playing());
        ASSERT_TRUE(WaitUntil([this] { return Engine().PresentedPictures() >= 3; }, 20000));
    }
};
} // namespace

TEST_F(PlayKeys, KeysReachThePlayRunWhereTheFocusedControlHasNoUseForThem)
{
    int snapshotsAsked = 0;
    Engine().SetSnapshotChooser([&snapshotsAsked](const std::string&) {
        ++snapshotsAsked;
        return std::optional<std::string>();
    });
    StartPlaying();
    QWidget* videoArea = Dlg().GetDlgItem(IDC_VIDEO_AREA)->findChild<CQtVideoWidget*>();
    ASSERT_NE(videoArea, nullptr);
    struct Target {
        const char* name;
        QWidget* widget;
        bool spacePauses; // else Space presses it
        bool arrowsSeek;  // else it moves its cursor with them
    };
    const Target targets[] = {
        {"dialog", &Dlg(), true, true},
        {"video area", videoArea, true, true},
        {"file field", Dlg().GetDlgItem(IDC_INPUT_PATH), true, false},
        {"Snapshot button", Dlg().GetDlgItem(IDC_SNAPSHOT), false, true},
    };
    int seeks = 0;
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        if (t.widget != &Dlg())
            t.widget->setFocus(Qt::TabFocusReason);
        const int asked = snapshotsAsked;
        QTest::keyClick(t.widget, Qt::Key_Space);
        EXPECT_EQ(Engine().PlaybackPaused(), t.spacePauses);
        EXPECT_EQ(snapshotsAsked, t.spacePauses ? asked : asked + 1) << "Space on Snapshot presses it";
        if (t.spacePauses) {
            QTest::keyClick(t.widget, Qt::Key_Space);
            EXPECT_FALSE(Engine().PlaybackPaused());
        }
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Home}) {
            QTest::keyClick(t.widget, key);
            if (t.arrowsSeek) {
                ++seeks;
                EXPECT_TRUE(WaitUntil([&] { return Engine().PlaySeeksDone() >= seeks; }, 20000)) << "key " << key;
            }
        }
        EXPECT_EQ(Engine().PlaySeeksDone() + Engine().PlaySeeksFailed(), seeks) << "a key seeks that should not";
        EXPECT_TRUE(Engine().Playing());
    }
    EXPECT_EQ(Engine().PlaySeeksFailed(), 0);
    // The buttons keep their states and mnemonics; Space on a focused Stop
    // stops.
    EXPECT_FALSE(Dlg().GetDlgItem(IDC_START)->isEnabled());
    EXPECT_EQ(QKeySequence::mnemonic(Control<QPushButton>(Dlg(), IDC_STOP)->text()), QKeySequence(Qt::ALT | Qt::Key_S));
    QWidget* stop = Dlg().GetDlgItem(IDC_STOP);
    stop->setFocus(Qt::TabFocusReason);
    QTest::keyClick(stop, Qt::Key_Space);
    EXPECT_FALSE(Engine().Playing());
}

TEST_F(PlayKeys, KeysKeepTheirMeaningDuringAConversionAndWhenNothingRuns)
{
    const std::string clip = LongClip();
    ASSERT_FALSE(clip.empty());
    int opensAsked = 0;
    Dlg().SetOpenChooser([&opensAsked] {
        ++opensAsked;
        return std::optional<std::string>();
    });
    // Nothing runs: Space presses the focused Open button.
    QWidget* open = Dlg().GetDlgItem(IDC_OPEN);
    open->setFocus();
    QTest::keyClick(open, Qt::Key_Space);
    EXPECT_EQ(opensAsked, 1);
    QTest::keyClick(&Dlg(), Qt::Key_Right);
    QTest::keyClick(&Dlg(), Qt::Key_Home);

    // A conversion: the keys move nothing, and Space presses the focused
    // Stop button.
    Open(Dlg(), clip);
    Tick(Dlg(), true, false);
    Control<QPushButton>(Dlg(), IDC_START)->click();
    ASSERT_TRUE(Engine().Converting());
    QWidget* stop = Dlg().GetDlgItem(IDC_STOP);
    stop->setFocus();
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Home})
        QTest::keyClick(stop, key);
    EXPECT_TRUE(Engine().Converting());
    EXPECT_FALSE(Engine().Playing());
    QTest::keyClick(stop, Qt::Key_Space);
    EXPECT_FALSE(Engine().Converting()) << "Space pressed Stop";
    EXPECT_TRUE(WaitUntil([this] { return Dlg().GetDlgItem(IDC_START)->isEnabled(); }, 60000));
}

LUMATRANS_QT_DISPLAY_TEST_MAIN()
