// Without a session bus the desktop's services are simply left out: a
// conversion runs and ends as always, while the dialog is not the active
// window too, and nothing is said about the bus.
#include "app/lumatrans_dlg.h"
#include "app/resource.h"
#include "tests/support/media.h"
#include "tests/support/qt_display_main.h"
#include "tests/support/ui_helpers.h"

#include <QDBusConnection>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {
// Qt's messages about D-Bus, gathered from every thread.
std::mutex g_messagesMutex;
QStringList g_busMessages; // guarded by g_messagesMutex
QtMessageHandler g_previousHandler = nullptr;

void GatherBusMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    if (text.contains(QLatin1String("DBus"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("D-Bus"), Qt::CaseInsensitive) || category.contains(QLatin1String("dbus"))) {
        std::lock_guard<std::mutex> lock(g_messagesMutex);
        g_busMessages << text;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

class NoSessionBus : public ShownDialog {};

TEST_F(NoSessionBus, ConversionRunsAndNothingIsSaid)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().isConnected()) << "a session bus is there";
    const std::string src = MakeMedia("nobus_clip.avi", "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
                                                        "-f lavfi -i sine=duration=1 -c:v mpeg4 -q:v 10 -c:a mp2");
    ASSERT_FALSE(src.empty());
    fs::create_directories(TestDir() + "/nobus");
    const std::string clip = TestDir() + "/nobus/clip.avi";
    fs::copy_file(src, clip, fs::copy_options::overwrite_existing);

    CLumatransDlg& dlg = Dlg();
    // Another window has the focus: the end would be notified.
    QWidget other;
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    dlg.SetOpenChooser([clip]() -> std::optional<std::string> { return clip; });
    Control<QPushButton>(dlg, IDC_OPEN)->click();
    ASSERT_GE(ChooseContainer(dlg, "matroska(mkv格式文件)"), 0);
    Tick(dlg, true, true);
    Control<QPushButton>(dlg, IDC_START)->click();
    ASSERT_FALSE(dlg.GetDlgItem(IDC_OPEN)->isEnabled()) << dlg.StatusLine().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return dlg.GetDlgItem(IDC_OPEN)->isEnabled(); }, 120000));
    EXPECT_FALSE(dlg.isActiveWindow());

    EXPECT_EQ(dlg.StatusLine(), QString::fromUtf8("转换完成：clip_new_0.mkv"));
    EXPECT_EQ(Probe(TestDir() + "/nobus/clip_new_0.mkv", "format=format_name"), "matroska,webm");
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    EXPECT_TRUE(g_busMessages.isEmpty()) << g_busMessages.join(QLatin1Char('\n')).toStdString();
}
} // namespace

int main(int argc, char** argv)
{
    // An address where nothing listens: no bus, and none started on demand.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumatrans-no-bus", 1);
    g_previousHandler = qInstallMessageHandler(GatherBusMessages);
    ::testing::AddGlobalTestEnvironment(new CQtEnvironment);
    return RunDisplayTests(argc, argv);
}
