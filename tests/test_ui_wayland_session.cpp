// The program in a Wayland session (weston, headless): with Xwayland it
// runs on X11 by itself, shows the first picture in its video area and
// plays; with no X display, or Qt's wayland platform forced, it runs
// without a video area and its bottom line says so. Nothing is forced in
// the environment unless a case says so.
#include "app/app_translation.h"
#include "app/report_line.h"
#include "tests/support/atspi_probe.h"
#include "tests/support/media.h"
#include "tests/support/private_bus.h"
#include "tests/support/weston.h"
#include "tests/support/x11_screen.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
CWeston* g_weston = nullptr;

std::string Clip()
{
    return MakeMedia("wayland_clip.avi", "-f lavfi -i testsrc=size=320x240:rate=25:duration=20 "
                                         "-f lavfi -i sine=duration=20 -c:v mpeg4 -q:v 5 -c:a mp2");
}

// The program as a Wayland session starts it: what the test's ctest entry
// forces (Qt's and SDL's platforms) is taken out again.
class CProgram {
public:
    CProgram(const QStringList& unset, const QStringList& set, const std::string& file)
    {
        // A session bus of its own (so an accessibility bus of its own, which
        // the probe reads too): nothing one program left there reaches the
        // next one.
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        m_busBefore = bus ? bus : "";
        if (m_bus.Start())
            setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.Address().c_str(), 1);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : QStringList{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("SDL_VIDEODRIVER"),
                                               QStringLiteral("DISPLAY")} + unset)
            env.remove(name);
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromStdString(g_weston->Socket()));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(g_weston->RuntimeDir()));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        for (const QString& pair : set)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(LUMATRANS_PROGRAM), {QString::fromStdString(file)});
        m_process.waitForStarted();
    }
    ~CProgram()
    {
        m_process.kill();
        m_process.waitForFinished();
        m_bus.Stop();
        setenv("DBUS_SESSION_BUS_ADDRESS", m_busBefore.c_str(), 1);
    }
    bool Alive() const { return m_process.state() == QProcess::Running; }
    qint64 Pid() const { return m_process.processId(); }

private:
    CPrivateBus m_bus;
    std::string m_busBefore;
    QProcess m_process;
};

// The accessible name of the program's status bar, "" until it shows.
QString StatusBarText(qint64 pid)
{
    for (const CAccessibleNode& n : AccessibleTree(pid))
        if (n.role == QLatin1String("status bar"))
            return n.name;
    return {};
}

long long FileSize(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    return info.exists() ? info.size() : -1;
}
} // namespace

TEST(WaylandSession, WithXwaylandTheProgramRunsOnX11ShowsThePictureAndPlays)
{
    const std::string clip = Clip();
    ASSERT_FALSE(clip.empty());
    const std::string audio = TestDir() + "/wayland_audio.raw";
    std::remove(audio.c_str());
    const QString display = QString::fromStdString(g_weston->XDisplay());
    CProgram program({}, {QStringLiteral("DISPLAY=") + display, QStringLiteral("SDL_AUDIODRIVER=disk"),
                          QStringLiteral("SDL_DISKAUDIOFILE=") + QString::fromStdString(audio)},
                     clip);
    Display* x = XOpenDisplay(display.toLocal8Bit().constData());
    ASSERT_NE(x, nullptr);
    // Its window is an X11 one: Qt chose xcb by itself.
    Window window = 0;
    EXPECT_TRUE(WaitUntil([&] { return (window = FindTopLevel(x, "Lumatrans 1.0")) != 0 || !program.Alive(); }, 60000));
    ASSERT_NE(window, 0u) << "no X11 window; the program " << (program.Alive() ? "lives" : "has ended");
    // The first picture in the area (the dialog's frame holds it at the top
    // left: 218 x 164 of 219 x 255 dialog units).
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(x, window, &attributes));
    const int areaW = attributes.width * 218 / 219, areaH = attributes.height * 164 / 255;
    int coloured = -1;
    EXPECT_TRUE(WaitUntil([&] { return (coloured = ColouredPixels(x, window, areaW, areaH)) > 100; }, 60000))
        << coloured << " coloured samples";
    // Start (Alt+R) plays: the disk audio file grows.
    RunCommand("DISPLAY=" + display.toStdString() + " xdotool key --window " + std::to_string(window) + " alt+r");
    long long size = -1;
    EXPECT_TRUE(WaitUntil([&] { return (size = FileSize(audio)) > 0; }, 60000)) << "no sound written";
    EXPECT_TRUE(WaitUntil([&] { return FileSize(audio) > size; }, 60000)) << "the sound stopped";
    EXPECT_TRUE(program.Alive());
    XCloseDisplay(x);
}

// Without an X display the dialog still comes up, on Wayland, and says why
// it cannot show videos; opening the file given says the same.
TEST(WaylandSession, WithoutX11TheBottomLineSaysSoAndTheProgramLives)
{
    const std::string clip = Clip();
    ASSERT_FALSE(clip.empty());
    const QString expected = NeedsX11Text();
    const struct {
        const char* name;
        QStringList set;
    } cases[] = {
        {"no X display", {}},
        {"wayland forced beside Xwayland",
         {QStringLiteral("DISPLAY=") + QString::fromStdString(g_weston->XDisplay()),
          QStringLiteral("QT_QPA_PLATFORM=wayland")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CProgram program({}, c.set, clip);
        QString said;
        EXPECT_TRUE(WaitUntil([&] { return (said = StatusBarText(program.Pid())) == expected || !program.Alive(); },
                              120000))
            << said.toStdString();
        EXPECT_EQ(said.toStdString(), expected.toStdString());
        EXPECT_TRUE(program.Alive());
    }
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    // The texts the program shows under the test's locale.
    CAppTranslation translation(QLocale::system());
    CPrivateBus bus;
    CWeston weston;
    if (!bus.Start() || !weston.Start()) {
        std::fprintf(stderr, "could not start the bus or weston:\n%s\n", weston.Log().c_str());
        return 1;
    }
    g_weston = &weston;
    return RUN_ALL_TESTS();
}
