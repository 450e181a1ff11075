// What a screen reader learns of the dialog, read over AT-SPI as Orca reads
// it: every control it can reach has a name or a label, Tab goes round in
// the order of the layout, and the bottom line's news (a conversion's end)
// is told while the focus is elsewhere; the progress is a value.
#include "app/lumatrans_dlg.h"
#include "app/resource.h"
#include "tests/support/atspi_probe.h"
#include "tests/support/media.h"
#include "tests/support/private_bus.h"
#include "tests/support/qt_display_main.h"
#include "tests/support/ui_helpers.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {
std::string Clip()
{
    return MakeMedia("a11y_clip.avi", "-f lavfi -i testsrc=size=320x240:rate=25:duration=20 "
                                      "-f lavfi -i sine=duration=20 -c:v mpeg4 -q:v 5 -c:a mp2");
}

// How a screen reader names a node: by its label where it has one.
QString SaidName(const QStringList& labelledBy, const QString& name)
{
    return labelledBy.isEmpty() ? name : labelledBy.first();
}

class Accessibility : public ShownDialog {
protected:
    void SetUp() override
    {
        ShownDialog::SetUp();
        Dlg().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Dlg()));
        const std::string clip = Clip();
        ASSERT_FALSE(clip.empty());
        Dlg().SetOpenChooser([clip] { return clip; });
    }
    qint64 Pid() const { return QCoreApplication::applicationPid(); }
};
} // namespace

TEST_F(Accessibility, EveryStopIsNamedAndTabFollowsTheLayout)
{
    // Open a file (Start is a stop then), and come back to Open.
    QWidget* open = Dlg().GetDlgItem(IDC_OPEN);
    ASSERT_EQ(QApplication::focusWidget(), open) << "the focus does not start on Open";
    QTest::keyClick(open, Qt::Key_Space);
    ASSERT_TRUE(Dlg().GetDlgItem(IDC_START)->isEnabled()) << Dlg().StatusLine().toStdString();
    ASSERT_EQ(QApplication::focusWidget(), open);

    const std::vector<CAccessibleNode> nodes = AccessibleTree(Pid());
    ASSERT_FALSE(nodes.empty()) << "the dialog is not on the accessibility bus";
    int stops = 0;
    for (const CAccessibleNode& n : nodes) {
        std::printf("[ note ] %-12s name \"%s\" labelled by \"%s\"%s%s\n", n.role.toUtf8().constData(),
                    n.name.toUtf8().constData(), n.labelledBy.join(QLatin1Char(',')).toUtf8().constData(),
                    n.focusable ? ", focusable" : "", n.focused ? ", focused" : "");
        if (!n.focusable || !n.showing)
            continue;
        ++stops;
        EXPECT_FALSE(n.name.isEmpty() && n.labelledBy.isEmpty()) << n.role.toStdString() << " has no name";
    }
    EXPECT_GE(stops, 12);
    // The controls without a text of their own, by what names them.
    const struct {
        const char* role;
        const char* said;
    } named[] = {
        {"text", "打开文件"},          {"combo box", "复用器类型"}, {"combo box", "视频编码器"},
        {"combo box", "音频编码器"},   {"check box", "录制视频"},   {"check box", "录制音频"},
        {"animation", "视频预览"},       {"push button", "打开"},     {"push button", "启动"},
        {"status bar", "使用ffmpeg进行视频格式转换                       日期:2012.02.14"},
    };
    for (const auto& want : named) {
        const bool found = std::any_of(nodes.begin(), nodes.end(), [&](const CAccessibleNode& n) {
            return n.role == QLatin1String(want.role) && SaidName(n.labelledBy, n.name) == QString::fromUtf8(want.said);
        });
        EXPECT_TRUE(found) << want.role << " \"" << want.said << "\"";
    }

    // Tab once round, from Open back to Open.
    CAccessibleEvents events;
    ASSERT_TRUE(events.Start(Pid()));
    const char* const order[] = {"复用器类型", "视频编码器", "音频编码器", "录制视频", "录制音频", "启动",
                                 "截图",       "退出",       "视频预览",   "打开文件", "打开"};
    for (const char* said : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(events.WaitFor(
            [said](const CAccessibleEvent& e) {
                return e.type == QLatin1String("object:state-changed:focused") && e.detail1 == 1 &&
                       SaidName(e.labelledBy, e.name) == QString::fromUtf8(said);
            },
            20000))
            << "Tab did not reach " << said;
    }
    QStringList reached;
    for (const CAccessibleEvent& e : events.Events())
        if (e.type == QLatin1String("object:state-changed:focused") && e.detail1 == 1)
            reached << SaidName(e.labelledBy, e.name);
    std::printf("[ note ] Tab reached: %s\n", reached.join(QStringLiteral(" → ")).toUtf8().constData());
    EXPECT_EQ(reached.size(), static_cast<int>(std::size(order)));
}

TEST_F(Accessibility, AConversionsEndIsToldAndItsProgressIsAValue)
{
    Control<QPushButton>(Dlg(), IDC_OPEN)->click();
    ASSERT_TRUE(Dlg().GetDlgItem(IDC_START)->isEnabled());
    CAccessibleEvents events;
    ASSERT_TRUE(events.Start(Pid()));
    Tick(Dlg(), true, false);
    // The focus stays on Open: the news reaches the reader all the same.
    QWidget* open = Dlg().GetDlgItem(IDC_OPEN);
    Control<QPushButton>(Dlg(), IDC_START)->click();
    ASSERT_TRUE(WaitUntil([&] { return open->isEnabled(); }, 120000));
    const QString line = Dlg().StatusLine();
    ASSERT_TRUE(line.startsWith(QString::fromUtf8("转换完成"))) << line.toStdString();
    auto told = [&line](const CAccessibleEvent& e) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        return e.type == QLatin1String("object:announcement") && e.data == line;
#else
        return e.type == QLatin1String("object:text-changed:insert") && e.role == QLatin1String("status bar") &&
               e.data == line;
#endif
    };
    EXPECT_TRUE(events.WaitFor(told, 20000)) << "the end was not told";
    EXPECT_TRUE(events.WaitFor(
        [](const CAccessibleEvent& e) {
            return e.type == QLatin1String("object:property-change:accessible-value") &&
                   e.role == QLatin1String("progress bar") && e.name == QString::fromUtf8("进度");
        },
        20000))
        << "no progress value";
}

// Setting and clearing a mark is told while the focus is on the video
// area: the bottom line's news, in the dialog's language.
TEST_F(Accessibility, TheMarksAreTold)
{
    Control<QPushButton>(Dlg(), IDC_OPEN)->click();
    ASSERT_TRUE(Dlg().GetDlgItem(IDC_START)->isEnabled());
    Tick(Dlg(), false, false);
    Control<QPushButton>(Dlg(), IDC_START)->click();
    CMediaEngine& engine = Dlg().m_engine;
    ASSERT_TRUE(engine.Playing());
    ASSERT_TRUE(WaitUntil([&] { return engine.PresentedPictures() >= 5; }, 20000));
    QTest::keyClick(&Dlg(), Qt::Key_Space);
    ASSERT_TRUE(engine.PlaybackPaused());
    CAccessibleEvents events;
    ASSERT_TRUE(events.Start(Pid()));
    auto told = [&events](const QString& line) {
        return events.WaitFor(
            [&line](const CAccessibleEvent& e) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
                return e.type == QLatin1String("object:announcement") && e.data == line;
#else
                return e.type == QLatin1String("object:text-changed:insert") &&
                       e.role == QLatin1String("status bar") && e.data == line;
#endif
            },
            20000);
    };
    // With a reader listening, Qt hands each key to it first and takes it
    // back when the reader lets it go.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_I);
    ASSERT_TRUE(WaitUntil([&] { return engine.HasMarks(); }, 20000)) << "I did not set a mark";
    const QString set = Dlg().StatusLine();
    ASSERT_TRUE(set.startsWith(QString::fromUtf8("入点 "))) << set.toStdString();
    EXPECT_TRUE(told(set)) << "the mark was not told";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_TRUE(told(QString::fromUtf8("入点和出点已清除"))) << "clearing the marks was not told";
    Control<QPushButton>(Dlg(), IDC_STOP)->click();
}

int main(int argc, char** argv)
{
    // Qt looks for the accessibility bus when the application is made: the
    // bus it is started on must be there first.
    CPrivateBus bus;
    if (!bus.Start()) {
        std::fprintf(stderr, "could not start a bus daemon\n");
        return 1;
    }
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    ::testing::AddGlobalTestEnvironment(new CQtEnvironment);
    return RunDisplayTests(argc, argv);
}
