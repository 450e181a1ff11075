// The dialog and the desktop session: a notification when a conversion ends
// while the user looks elsewhere, and the session kept awake while it runs,
// however it ends. The session bus is a private dbus-daemon; the desktop's
// services are played by a recorder on a connection of its own.
#include "app/lumatrans_dlg.h"
#include "app/resource.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/media.h"
#include "tests/support/private_bus.h"
#include "tests/support/qt_display_main.h"
#include "tests/support/ui_helpers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {
const char* const kNotifications = "org.freedesktop.Notifications";
const char* const kScreenSaver = "org.freedesktop.ScreenSaver";

struct CCall {
    QString member;
    QVariantList args;
};

// Answers as the desktop's notification and screen saver services and
// records every call. The record is guarded: Qt may hand the calls over
// on a thread of its own.
class CFakeDesktop : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back({message.member(), message.arguments()});
        QDBusConnection bus(connection);
        if (message.member() == QLatin1String("Inhibit")) {
            const uint cookie = m_nextCookie++;
            const QDBusMessage reply = message.createReply(QVariantList{QVariant::fromValue(cookie)});
            if (m_bHold)
                m_held.push_back(reply);
            else
                bus.send(reply);
        } else if (message.member() == QLatin1String("Notify")) {
            bus.send(message.createReply(QVariantList{QVariant::fromValue(uint(1))}));
        } else {
            bus.send(message.createReply());
        }
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    void Reset(bool holdInhibitAnswers)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
        m_held.clear();
        m_bHold = holdInhibitAnswers;
    }
    // Sends the answers held back so far.
    void ReleaseHeld(QDBusConnection& bus)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const QDBusMessage& reply : m_held)
            bus.send(reply);
        m_held.clear();
    }
    std::vector<CCall> Calls(const char* member) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<CCall> found;
        for (const CCall& c : m_calls)
            if (c.member == QLatin1String(member))
                found.push_back(c);
        return found;
    }
    // The cookie the next Inhibit gets.
    uint NextCookie() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nextCookie;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<CCall> m_calls;
    std::vector<QDBusMessage> m_held;
    bool m_bHold = false;
    uint m_nextCookie = 7001;
};

// The recorder on its own connection to the private bus, for all tests.
class CFakeDesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("fake-desktop")));
        ASSERT_TRUE(m_bus->isConnected());
        ASSERT_TRUE(m_bus->registerService(QString::fromLatin1(kNotifications)));
        ASSERT_TRUE(m_bus->registerService(QString::fromLatin1(kScreenSaver)));
        ASSERT_TRUE(m_bus->registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &s_fake));
        ASSERT_TRUE(m_bus->registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &s_fake));
    }
    void TearDown() override
    {
        m_bus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        m_bus->unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
    }

    static CFakeDesktop s_fake;
    static std::unique_ptr<QDBusConnection> m_bus;
};
CFakeDesktop CFakeDesktopEnvironment::s_fake;
std::unique_ptr<QDBusConnection> CFakeDesktopEnvironment::m_bus;

CFakeDesktop& Fake()
{
    return CFakeDesktopEnvironment::s_fake;
}

// Everything the program has sent on the session bus has been recorded: the
// recorder takes one connection's calls in the order they were sent, and
// this call comes after them. Qt hands the recorder its calls through the
// event loop of the thread it lives on, this one, so the wait serves events
// (a blocking call would be answered before the calls queued here were).
void Barrier()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kScreenSaver),
                                                             QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                             QString::fromLatin1(kScreenSaver), QStringLiteral("Barrier"));
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 10000);
    ASSERT_TRUE(WaitUntil([&] { return pending.isFinished(); }, 15000));
    ASSERT_FALSE(pending.isError()) << pending.error().message().toStdString();
}

std::string ShortClip()
{
    const std::string src = MakeMedia("desktop_clip.avi", "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
                                                          "-f lavfi -i sine=duration=1 -c:v mpeg4 -q:v 10 -c:a mp2");
    return src;
}

// A clip of its own folder (the outputs go next to the input).
std::string ClipIn(const std::string& folder)
{
    const std::string src = ShortClip();
    if (src.empty())
        return {};
    fs::create_directories(TestDir() + "/" + folder);
    const std::string path = TestDir() + "/" + folder + "/clip.avi";
    fs::copy_file(src, path, fs::copy_options::overwrite_existing);
    return path;
}

void Open(CLumatransDlg& dlg, const std::string& path)
{
    dlg.SetOpenChooser([path]() -> std::optional<std::string> { return path; });
    Control<QPushButton>(dlg, IDC_OPEN)->click();
}

bool Running(const CLumatransDlg& dlg)
{
    return !dlg.GetDlgItem(IDC_OPEN)->isEnabled();
}

// Starts converting path to Matroska, picture and sound.
void StartConverting(CLumatransDlg& dlg, const std::string& path)
{
    Open(dlg, path);
    ASSERT_TRUE(dlg.GetDlgItem(IDC_START)->isEnabled()) << dlg.StatusLine().toStdString();
    ASSERT_GE(ChooseContainer(dlg, "matroska(mkv格式文件)"), 0);
    Tick(dlg, true, true);
    Control<QPushButton>(dlg, IDC_START)->click();
    ASSERT_TRUE(Running(dlg));
}

class Desktop : public ShownDialog {
protected:
    void SetUp() override
    {
        Fake().Reset(false);
        ShownDialog::SetUp();
    }
};

// --- Notifications --------------------------------------------------------

struct NotifyCase {
    const char* name;
    bool dialogActive;
    size_t notifications;
};

class Notify : public Desktop, public ::testing::WithParamInterface<NotifyCase> {};

TEST_P(Notify, OnlyWhenTheDialogIsNotActive)
{
    const NotifyCase& c = GetParam();
    CLumatransDlg& dlg = Dlg();
    const std::string clip = ClipIn(std::string("notify_") + c.name);
    ASSERT_FALSE(clip.empty());
    // Another window of the program's takes the focus, or the dialog has it.
    QWidget other;
    other.setWindowTitle(QStringLiteral("elsewhere"));
    QWidget& focused = c.dialogActive ? static_cast<QWidget&>(dlg) : other;
    if (!c.dialogActive) {
        other.resize(200, 100);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    }
    focused.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&focused));
    ASSERT_EQ(dlg.isActiveWindow(), c.dialogActive);

    StartConverting(dlg, clip);
    ASSERT_TRUE(WaitUntil([&] { return !Running(dlg); }, 120000));
    ASSERT_EQ(dlg.isActiveWindow(), c.dialogActive);
    // The conversion has ended for the session too; what was sent before
    // the barrier has arrived.
    ASSERT_TRUE(WaitUntil([] { return !Fake().Calls("UnInhibit").empty(); }, 10000));
    Barrier();

    const QString line = dlg.StatusLine();
    EXPECT_TRUE(line.startsWith(QString::fromUtf8("转换完成："))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("clip_new_0.mkv"))) << line.toStdString();
    const std::vector<CCall> notes = Fake().Calls("Notify");
    ASSERT_EQ(notes.size(), c.notifications);
    for (const CCall& n : notes) {
        ASSERT_EQ(n.args.size(), 8);
        EXPECT_EQ(n.args[0].toString(), QStringLiteral("Lumatrans"));
        EXPECT_EQ(n.args[2].toString(), QStringLiteral("lumatrans"));
        EXPECT_EQ(n.args[3].toString(), line);
    }
}

INSTANTIATE_TEST_SUITE_P(Focus, Notify,
                         ::testing::Values(NotifyCase{"away", false, 1}, NotifyCase{"active", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Staying awake --------------------------------------------------------

enum class CEnding { Done, Stopped, Closed };

struct AwakeCase {
    const char* name;
    CEnding ending;
    // The screen saver answers Inhibit only after the conversion has ended.
    bool lateAnswer;
};

class KeepAwake : public Desktop, public ::testing::WithParamInterface<AwakeCase> {};

TEST_P(KeepAwake, WhileConvertingHoweverItEnds)
{
    const AwakeCase& c = GetParam();
    Fake().Reset(c.lateAnswer);
    const uint cookie = Fake().NextCookie();
    const std::string folder = std::string("awake_") + c.name;

    // A finished clip ends on its own; the others read from a FIFO that
    // never gets to its end, so they run until stopped or closed.
    std::string input;
    std::unique_ptr<CFifoWriter> writer;
    if (c.ending == CEnding::Done) {
        input = ClipIn(folder);
    } else {
        fs::create_directories(TestDir() + "/" + folder);
        input = NewFifo(folder + "/clip.avi");
        // Long enough that the half before the mark holds more pictures
        // than a decoder with frame threads (at most 16) keeps back before
        // its first one, however many processors the machine has.
        std::ifstream in(MakeMedia("desktop_fifo_clip.avi", "-f lavfi -i testsrc=size=160x120:rate=25:duration=4 "
                                                            "-f lavfi -i sine=duration=4 -c:v mpeg4 -q:v 10 -c:a mp2"),
                         std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(data.empty());
        writer = std::make_unique<CFifoWriter>(input, data, data.size() / 2);
    }
    ASSERT_FALSE(input.empty());
    StartConverting(Dlg(), input);

    ASSERT_TRUE(WaitUntil([] { return !Fake().Calls("Inhibit").empty(); }, 10000));
    const CCall inhibit = Fake().Calls("Inhibit").front();
    ASSERT_EQ(inhibit.args.size(), 2);
    EXPECT_EQ(inhibit.args[0].toString(), QStringLiteral("Lumatrans"));
    EXPECT_FALSE(inhibit.args[1].toString().isEmpty());
    if (c.ending != CEnding::Done) {
        // Stopped once something is written: a stop before that ends as a
        // conversion that wrote nothing.
        ASSERT_TRUE(WaitUntil([&] { return Dlg().m_engine.OutputPositionUs() > 0; }, 120000));
        EXPECT_TRUE(Running(Dlg())) << "a conversion of a FIFO that is not finished ended";
    }

    switch (c.ending) {
    case CEnding::Done:
        ASSERT_TRUE(WaitUntil([&] { return !Running(Dlg()); }, 120000));
        EXPECT_TRUE(Dlg().StatusLine().startsWith(QString::fromUtf8("转换完成："))) << Dlg().StatusLine().toStdString();
        break;
    case CEnding::Stopped:
        Control<QPushButton>(Dlg(), IDC_STOP)->click();
        ASSERT_TRUE(WaitUntil([&] { return !Running(Dlg()); }, 120000));
        EXPECT_TRUE(Dlg().StatusLine().startsWith(QString::fromUtf8("转换已被用户停止")))
            << Dlg().StatusLine().toStdString();
        break;
    case CEnding::Closed:
        m_dlg.reset();
        break;
    }
    if (c.lateAnswer) {
        // Ended, and nothing held yet to withdraw.
        Barrier();
        EXPECT_TRUE(Fake().Calls("UnInhibit").empty());
        Fake().ReleaseHeld(*CFakeDesktopEnvironment::m_bus);
    }
    ASSERT_TRUE(WaitUntil([] { return !Fake().Calls("UnInhibit").empty(); }, 10000));
    Barrier();
    const std::vector<CCall> released = Fake().Calls("UnInhibit");
    ASSERT_EQ(released.size(), 1u);
    ASSERT_EQ(released.front().args.size(), 1);
    EXPECT_EQ(released.front().args[0].toUInt(), cookie);
    EXPECT_EQ(Fake().Calls("Inhibit").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Endings, KeepAwake,
                         ::testing::Values(AwakeCase{"done", CEnding::Done, false},
                                           AwakeCase{"stopped", CEnding::Stopped, false},
                                           AwakeCase{"closed", CEnding::Closed, false},
                                           AwakeCase{"stopped_before_the_answer", CEnding::Stopped, true},
                                           AwakeCase{"closed_before_the_answer", CEnding::Closed, true}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

// The private bus comes first and goes last: the application and the
// recorder connect to it.
int main(int argc, char** argv)
{
    CPrivateBus bus;
    if (!bus.Start()) {
        std::fprintf(stderr, "could not start dbus-daemon\n");
        return 1;
    }
    ::testing::AddGlobalTestEnvironment(new CQtEnvironment);
    ::testing::AddGlobalTestEnvironment(new CFakeDesktopEnvironment);
    const int result = RunDisplayTests(argc, argv);
    bus.Stop();
    return result;
}
