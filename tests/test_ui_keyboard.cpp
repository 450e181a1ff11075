// The dialog by keyboard alone: the focus starts on Open, goes to the
// control that acts next when a command disables the focused one (the video
// area when a play run starts, where Space pauses it), comes back after the
// file dialog; Space and Return press a focused button; Esc never ends a
// running conversion.
#include "app/lumatrans_dlg.h"
#include "app/resource.h"
#include "platform/qt_video_widget.h"
#include "tests/support/device_sound.h"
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

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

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
    QWidget* VideoArea() { return Item(IDC_VIDEO_AREA)->findChild<CQtVideoWidget*>(); }
    bool Idle(int timeoutMs = 120000)
    {
        return WaitUntil([this] { return Item(IDC_OPEN)->isEnabled(); }, timeoutMs);
    }
};

// Real key events of the X server (XTest), to whatever window has its input
// focus: a key, with Alt held around it when alt is set.
void PressOnServer(KeySym sym, bool alt = false)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const KeyCode altCode = XKeysymToKeycode(display, XK_Alt_L);
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (alt)
        XTestFakeKeyEvent(display, altCode, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (alt)
        XTestFakeKeyEvent(display, altCode, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

void TypeOnServer(const char* text)
{
    for (const char* c = text; *c; ++c)
        PressOnServer(*c == '.' ? XK_period : static_cast<KeySym>(*c));
}

// The sound goes to SDL's disk driver, at the device's real pace, into a
// file the test reads.
class HeardKeyboard : public Keyboard {
protected:
    void SetUp() override
    {
        m_heard = TestDir() + "/keys_heard.raw";
        std::remove(m_heard.c_str());
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_heard.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY");
        Keyboard::SetUp();
    }
    void TearDown() override
    {
        Keyboard::TearDown();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // The bytes the device has played so far.
    size_t HeardBytes()
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(m_heard, error);
        return error ? 0 : static_cast<size_t>(size);
    }
    // Whether the device played anything but its silence value in the
    // bytes [from, to) (to the end when to is 0).
    bool SoundIn(size_t from, size_t to, Uint8 silence)
    {
        std::ifstream in(m_heard, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from));
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const size_t end = to == 0 ? bytes.size() : std::min(bytes.size(), to - from);
        for (size_t i = 0; i < end; ++i)
            if (static_cast<Uint8>(bytes[i]) != silence)
                return true;
        return false;
    }

    std::string m_heard;
};
} // namespace

// A play run's start → the video area, a conversion's → Stop, the end of
// either (by itself or by Stop) → Start, a stop being asked → Snapshot and
// then Start; the focused buttons are pressed with Space and Return.
TEST_F(Keyboard, FocusGoesToTheControlThatActsNext)
{
    ASSERT_EQ(Focused(), Item(IDC_OPEN)) << "the focus does not start on Open";
    ASSERT_NE(VideoArea(), nullptr);
    const std::string shortClip = Clip("keys_short.avi", 1), longClip = Clip("keys_long.avi", 30);
    ASSERT_FALSE(shortClip.empty());
    ASSERT_FALSE(longClip.empty());
    std::string chosen = shortClip;
    Dlg().SetOpenChooser([&chosen] { return chosen; });
    Key(Qt::Key_Space);
    ASSERT_TRUE(Item(IDC_START)->isEnabled()) << "Space did not press Open";
    EXPECT_EQ(Focused(), Item(IDC_OPEN));

    // Play by Space on Start, to its end.
    Item(IDC_START)->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Space);
    ASSERT_TRUE(Dlg().m_engine.Playing());
    EXPECT_EQ(Focused(), VideoArea());
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Focused(), Item(IDC_START));

    // Play by Return on Start, stopped with Stop.
    chosen = longClip;
    Control<QPushButton>(Dlg(), IDC_OPEN)->click();
    Item(IDC_START)->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Dlg().m_engine.Playing());
    EXPECT_EQ(Focused(), VideoArea());
    Control<QPushButton>(Dlg(), IDC_STOP)->click();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Focused(), Item(IDC_START));

    chosen = shortClip;
    Control<QPushButton>(Dlg(), IDC_OPEN)->click();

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

// Alt+R and then Space, as a player's user presses them (real key events
// of the X server): Space pauses the sound, the next Space resumes it where
// it was, and Alt+S stops the run with the focus back on Start.
TEST_F(HeardKeyboard, AltRThenSpacePausesTheSound)
{
    const std::string clip = Clip("keys_long.avi", 30);
    ASSERT_FALSE(clip.empty());
    CMediaEngine& engine = Dlg().m_engine;
    Dlg().SetOpenChooser([clip] { return clip; });
    Control<QPushButton>(Dlg(), IDC_OPEN)->click();
    ASSERT_TRUE(Item(IDC_START)->isEnabled());

    PressOnServer(XK_r, true);
    ASSERT_TRUE(WaitUntil([&] { return engine.Playing(); }, 20000)) << "Alt+R did not start play";
    EXPECT_EQ(Focused(), VideoArea());
    const SDL_AudioSpec spec = engine.AudioDeviceSpec();
    ASSERT_GT(spec.freq, 0);
    const size_t second = static_cast<size_t>(spec.freq) * spec.channels * SDL_AUDIO_BITSIZE(spec.format) / 8;
    // What the device had taken before the pause can still come out: its
    // buffer, twice over.
    const size_t inFlight = 2 * static_cast<size_t>(spec.size);
    ASSERT_TRUE(WaitUntil([&] { return SoundIn(0, 0, spec.silence); }, 20000)) << "no sound before the pause";

    PressOnServer(XK_space);
    ASSERT_TRUE(WaitUntil([&] { return engine.PlaybackPaused(); }, 10000))
        << "Space did not pause (" << (engine.Playing() ? "still playing" : "play ended") << ")";
    const int64_t pausedAtUs = engine.PlayPositionUs();
    const size_t pausedAt = HeardBytes();
    // The device plays on: silence, for half a second after what was in
    // flight.
    const size_t quietFrom = pausedAt + inFlight, quietTo = quietFrom + second / 2;
    ASSERT_TRUE(WaitUntil([&] { return HeardBytes() >= quietTo; }, 20000));
    EXPECT_FALSE(SoundIn(quietFrom, quietTo, spec.silence)) << "sound while paused";
    EXPECT_TRUE(engine.PlaybackPaused());

    PressOnServer(XK_space);
    ASSERT_TRUE(WaitUntil([&] { return engine.Playing() && !engine.PlaybackPaused(); }, 10000))
        << "Space did not resume";
    const size_t resumedAt = HeardBytes();
    EXPECT_TRUE(WaitUntil([&] { return SoundIn(resumedAt, 0, spec.silence); }, 20000)) << "no sound after the pause";
    EXPECT_GE(engine.PlayPositionUs(), pausedAtUs) << "the run began again";
    EXPECT_EQ(Focused(), VideoArea());

    PressOnServer(XK_s, true);
    ASSERT_TRUE(Idle(20000)) << "Alt+S did not stop play";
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
        PressOnServer(XK_Return);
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
