// The dialog by keyboard alone: the focus starts on Open, goes to the
// control that acts next when a command disables the focused one, comes
// back after the file dialog; Space and Return press a focused button; Esc
// never ends a running conversion.
#include "app/lumatrans_dlg.h"
#include "app/resource.h"
#include "tests/support/media.h"
#include "tests/support/qt_display_main.h"
#include "tests/support/ui_helpers.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {
std::string Clip(const char* name, int seconds)
{
    return MakeMedia(name, "-f lavfi -i testsrc=size=320x240:rate=25:duration=" + std::to_string(seconds) +
                               " -f lavfi -i sine=duration=" + std::to_string(seconds) + " -c:v mpeg4 -c:a mp2");
}

class Keyboard : public ShownDialog {
protected:
    void SetUp() override
    {
        ShownDialog::SetUp();
        Dlg().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Dlg()));
    }
    QWidget* Item(int id) { return Dlg().GetDlgItem(id); }
    QWidget* Focused() { return QApplication::focusWidget(); }
    // The key as the user types it, to the focused control.
    void Key(Qt::Key key) { QTest::keyClick(Focused(), key); }
    bool Idle(int timeoutMs = 120000)
    {
        return WaitUntil([this] { return Item(IDC_OPEN)->isEnabled(); }, timeoutMs);
    }
};

// Types text with real key events of the X server (XTest), to whatever
// window has its input focus.
void TypeOnServer(const char* text)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    auto press = [display](KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
    };
    for (const char* c = text; *c; ++c)
        press(*c == '.' ? XK_period : static_cast<KeySym>(*c));
    XCloseDisplay(display);
}
} // namespace

// Start → Stop, the end of a run → Start, a stop being asked → Snapshot
// and then Start; the focused buttons are pressed with Space and Return.
TEST_F(Keyboard, FocusGoesToTheControlThatActsNext)
{
    ASSERT_EQ(Focused(), Item(IDC_OPEN)) << "the focus does not start on Open";
    const std::string shortClip = Clip("keys_short.avi", 1), longClip = Clip("keys_long.avi", 30);
    ASSERT_FALSE(shortClip.empty());
    ASSERT_FALSE(longClip.empty());
    std::string chosen = shortClip;
    Dlg().SetOpenChooser([&chosen] { return chosen; });
    Key(Qt::Key_Space);
    ASSERT_TRUE(Item(IDC_START)->isEnabled()) << "Space did not press Open";
    EXPECT_EQ(Focused(), Item(IDC_OPEN));

    // Play by Space on Start, stopped by Space on Stop.
    Item(IDC_START)->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Space);
    ASSERT_TRUE(Dlg().m_engine.Playing());
    EXPECT_EQ(Focused(), Item(IDC_STOP));
    Key(Qt::Key_Space);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Focused(), Item(IDC_START));

    // A conversion by Return on Start that ends by itself.
    Tick(Dlg(), true, false);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Dlg().m_engine.HasConversion());
    EXPECT_EQ(Focused(), Item(IDC_STOP));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Focused(), Item(IDC_START));

    // A long one stopped by Return on Stop: Snapshot while it finishes.
    chosen = longClip;
    Control<QPushButton>(Dlg(), IDC_OPEN)->click();
    Item(IDC_START)->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Dlg().m_engine.Converting());
    ASSERT_EQ(Focused(), Item(IDC_STOP));
    Key(Qt::Key_Return);
    EXPECT_EQ(Focused(), Item(IDC_SNAPSHOT));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Focused(), Item(IDC_START));
}

// Esc while a conversion runs does nothing; once it has ended Esc ends the
// dialog as before.
TEST_F(Keyboard, EscNeverEndsARunningConversion)
{
    const std::string clip = Clip("keys_long.avi", 30);
    ASSERT_FALSE(clip.empty());
    Dlg().SetOpenChooser([clip] { return clip; });
    Control<QPushButton>(Dlg(), IDC_OPEN)->click();
    Tick(Dlg(), true, false);
    Control<QPushButton>(Dlg(), IDC_START)->click();
    ASSERT_TRUE(Dlg().m_engine.Converting());
    for (QWidget* target : {Focused(), static_cast<QWidget*>(&Dlg())}) {
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(Dlg().isVisible()) << "Esc ended the dialog";
        EXPECT_TRUE(Dlg().m_engine.Converting()) << "Esc ended the conversion";
    }
    Control<QPushButton>(Dlg(), IDC_STOP)->click();
    ASSERT_TRUE(Idle());
    QTest::keyClick(Focused(), Qt::Key_Escape);
    EXPECT_FALSE(Dlg().isVisible());
}

// A path typed into the open dialog and Return pressed while the
// completion list is open: the dialog is active again, the focus where it
// was.
TEST_F(Keyboard, TheFocusComesBackAfterTheFileDialog)
{
    const std::string clip = Clip("keys_short.avi", 1);
    ASSERT_FALSE(clip.empty());
    // A file and a folder whose names begin alike: the list stays open.
    const std::string folder = TestDir() + "/typed";
    std::filesystem::create_directories(folder + "/kc1.avi0");
    std::filesystem::copy_file(clip, folder + "/kc1.avi", std::filesystem::copy_options::overwrite_existing);
    const QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder));

    bool typed = false;
    const QPointer<QTimer> watch = OnNextModal([&typed](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || !WaitUntil([dialog] { return QApplication::activeWindow() == dialog; }, 20000))
            return;
        TypeOnServer("kc1.avi");
        // The completion list is up before Return.
        if (!WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 20000))
            return;
        typed = true;
        Display* display = XOpenDisplay(nullptr);
        const KeyCode enter = XKeysymToKeycode(display, XK_Return);
        XTestFakeKeyEvent(display, enter, True, CurrentTime);
        XTestFakeKeyEvent(display, enter, False, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
        // Whatever is still open after a while is closed: the test goes on.
        if (!WaitUntil([dialog] { return !dialog->isVisible(); }, 20000))
            dialog->reject();
    });
    Control<QPushButton>(Dlg(), IDC_OPEN)->click();
    EndModalWatch(watch);
    QDir::setCurrent(before);
    ASSERT_TRUE(typed) << "the file dialog or its completion list did not come";
    EXPECT_EQ(Control<QLineEdit>(Dlg(), IDC_INPUT_PATH)->text(), QString::fromStdString(folder + "/kc1.avi"));
    EXPECT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == &Dlg() && Focused() == Item(IDC_OPEN); },
                          5000))
        << "active window " << QApplication::activeWindow() << ", focus "
        << (Focused() ? Focused()->objectName().toStdString() : "none");
}

LUMATRANS_QT_DISPLAY_TEST_MAIN()
