// The main dialog under Xvfb: layout, initial state, enabled states,
// finished messages, the About box and ending the dialog.
#include "app/about_dlg.h"
#include "app/dialog_template.h"
#include "app/dialog_units.h"
#include "app/file_dialogs.h"
#include "app/lumatrans_dlg.h"
#include "app/resource.h"
#include "tests/support/qt_display_main.h"
#include "tests/support/ui_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <thread>

namespace {
const char* const kAllContainers[] = {
    "asf(asf,wmv,wma格式文件)",  "avi(avi格式文件)",       "flv(flv格式文件)",  "ipod(m4v,m4a格式文件)",
    "matroska(mkv格式文件)",     "mov(mov格式文件)",       "3gp(3gp格式文件)",  "mp4(mp4格式文件)",
    "psp(mp4,psp格式文件)",      "3g2(3g2格式文件)",       "mpeg(mpg,mpeg格式文件)", "dvd(dvd格式文件)",
    "svcd(vob格式文件)",         "vcd(dat格式文件)",       "vob(vob格式文件)",  "mpegts(ts,m2t,m2ts格式文件)",
    "rm(rm,ra格式文件)",         "swf(swf格式文件)",
};

QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

bool Enabled(const CLumatransDlg& dlg, int id)
{
    return dlg.GetDlgItem(id)->isEnabled();
}
} // namespace

TEST(DialogUnits, MapLikeTheWindowsDialogManager)
{
    // 8-point MS Shell Dlg at 96 dpi has base units 6 x 13.
    const CDialogUnits units{6, 13};
    EXPECT_EQ(units.ToPixels(QRect(186, 182, 32, 13)), QRect(279, 296, 48, 21));
    EXPECT_EQ(units.ToPixels(QRect(0, 0, 219, 255)), QRect(0, 0, 329, 414));
    EXPECT_EQ(units.ToPixels(QRect(9, 170, 35, 8)), QRect(14, 276, 53, 13));
    // The base units come from the font: average width over both alphabets,
    // and the character height.
    QFont font = DialogFont();
    const CDialogUnits measured = DialogUnitsFor(font);
    const QFontMetrics metrics(font);
    // The font's own average character width (its OS/2 table) is close to
    // the alphabet's.
    EXPECT_NEAR(measured.baseX, metrics.averageCharWidth(), 1);
    EXPECT_EQ(measured.baseY, metrics.height());
    EXPECT_EQ(font.pointSize(), 9);
    font.setPointSize(18);
    EXPECT_GT(DialogUnitsFor(font).baseY, measured.baseY);
}

TEST(MainDialog, LayoutFollowsTheTemplate)
{
    CLumatransDlg dlg;
    const CDialogUnits units = DialogUnitsFor(dlg.font());
    // The version is the project's (1.0 today).
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Lumatrans " LUMATRANS_VERSION));
    EXPECT_EQ(dlg.size(), QSize(units.ToPixelsX(219), units.ToPixelsY(255)));
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dlg.windowIcon().isNull());

    struct Expected {
        const char* name;
        const char* text;
        QRect dlu;
    };
    // Controls with an id: object name, exact text, place in dialog units.
    const Expected withId[] = {
        {"IDC_RECORD_VIDEO", "录制视频", QRect(94, 231, 43, 10)},
        {"IDC_RECORD_AUDIO", "录制音频", QRect(143, 231, 43, 10)},
        {"IDC_INPUT_PATH", "", QRect(42, 168, 140, 12)},
        {"IDC_START", "启动(&R)", QRect(186, 182, 32, 13)},
        {"IDC_STOP", "停止(&S)", QRect(186, 198, 32, 13)},
        {"IDC_SNAPSHOT", "截图(&P)", QRect(186, 214, 32, 13)},
        {"IDCANCEL", "退出(&Q)", QRect(186, 231, 32, 13)},
        {"IDC_VIDEO_AREA", "", QRect(0, 0, 218, 164)},
        {"IDC_OPEN", "打开(&O)", QRect(186, 167, 32, 13)},
    };
    for (const Expected& e : withId) {
        auto* w = dlg.findChild<QWidget*>(QString::fromLatin1(e.name));
        ASSERT_NE(w, nullptr) << e.name;
        EXPECT_EQ(w->geometry(), units.ToPixels(e.dlu)) << e.name;
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* l = qobject_cast<QLineEdit*>(w))
            text = l->text();
        EXPECT_EQ(text, QString::fromUtf8(e.text)) << e.name;
    }
    // Drop lists: x, y and width from the template; the closed field fits
    // between the rows.
    for (const auto& [name, dlu] : {std::pair{"IDC_CONTAINER", QRect(42, 182, 140, 65)},
                                    std::pair{"IDC_VIDEO_ENCODER", QRect(42, 197, 140, 65)},
                                    std::pair{"IDC_AUDIO_ENCODER", QRect(42, 212, 140, 65)}}) {
        auto* combo = dlg.findChild<QComboBox*>(QString::fromLatin1(name));
        ASSERT_NE(combo, nullptr) << name;
        const QRect px = units.ToPixels(dlu);
        EXPECT_EQ(combo->geometry().topLeft(), px.topLeft()) << name;
        EXPECT_EQ(combo->width(), px.width()) << name;
        EXPECT_LE(combo->height(), units.ToPixelsY(15)) << name;
        EXPECT_FALSE(combo->isEditable()) << name;
    }
    // The labels, in template order, each naming its control.
    const std::pair<const char*, QRect> labels[] = {
        {"打开文件(&F):", QRect(9, 170, 35, 8)},
        {"复用器类型(&C):", QRect(2, 185, 42, 8)},
        {"视频编码器(&V):", QRect(2, 200, 42, 8)},
        {"音频编码器(&A):", QRect(2, 215, 42, 8)},
        {"使用ffmpeg进行视频格式转换                       日期:2012.02.14", QRect(0, 245, 200, 9)},
    };
    const QList<QLabel*> found = dlg.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(found.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(found[i]->text(), QString::fromUtf8(labels[i].first));
        EXPECT_EQ(found[i]->geometry(), units.ToPixels(labels[i].second));
    }
    const int buddies[] = {IDC_INPUT_PATH, IDC_CONTAINER, IDC_VIDEO_ENCODER, IDC_AUDIO_ENCODER};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(found[i]->buddy(), dlg.GetDlgItem(buddies[i])) << i;
    EXPECT_TRUE(found[4]->alignment() & Qt::AlignHCenter);

    // Open is the default button; the mnemonics are the letters after "&".
    EXPECT_TRUE(Control<QPushButton>(dlg, IDC_OPEN)->isDefault());
    for (int id : {IDC_START, IDC_STOP, IDC_SNAPSHOT, IDCANCEL})
        EXPECT_FALSE(Control<QPushButton>(dlg, id)->isDefault()) << id;
    const std::pair<int, int> mnemonics[] = {
        {IDC_START, Qt::Key_R}, {IDC_STOP, Qt::Key_S}, {IDC_SNAPSHOT, Qt::Key_P}, {IDCANCEL, Qt::Key_Q}, {IDC_OPEN, Qt::Key_O}};
    for (const auto& [id, key] : mnemonics)
        EXPECT_EQ(QKeySequence::mnemonic(Control<QPushButton>(dlg, id)->text()), QKeySequence(Qt::ALT | key)) << id;

    // Tab follows the layout, disabled controls included, round through
    // the video area back to the file field.
    const int tabOrder[] = {IDC_INPUT_PATH, IDC_OPEN, IDC_CONTAINER, IDC_VIDEO_ENCODER, IDC_AUDIO_ENCODER,
                            IDC_RECORD_VIDEO, IDC_RECORD_AUDIO, IDC_START, IDC_STOP, IDC_SNAPSHOT, IDCANCEL,
                            IDC_VIDEO_AREA, IDC_INPUT_PATH};
    auto stop = [&dlg](int id) {
        QWidget* w = dlg.GetDlgItem(id);
        return id == IDC_VIDEO_AREA ? w->findChild<QWidget*>() : w;
    };
    for (size_t i = 0; i + 1 < std::size(tabOrder); ++i) {
        QWidget* next = stop(tabOrder[i])->nextInFocusChain();
        while (next && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, stop(tabOrder[i + 1])) << "after " << tabOrder[i];
    }
}

TEST(MainDialog, ResizingMovesNothing)
{
    CLumatransDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    std::map<QWidget*, QRect> before;
    for (QWidget* w : dlg.findChildren<QWidget*>())
        before[w] = w->geometry();
    const int winW = dlg.m_engine.AreaWidth(), winH = dlg.m_engine.AreaHeight();
    const QSize bigger = dlg.size() + QSize(150, 120);
    dlg.resize(bigger);
    ASSERT_TRUE(WaitUntil([&] { return dlg.size() == bigger; }, 2000));
    // Whatever the resize set off (a layout request, say) is done before
    // the look.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    for (const auto& [w, rect] : before)
        EXPECT_EQ(w->geometry(), rect) << w->objectName().toStdString();
    EXPECT_EQ(dlg.m_engine.AreaWidth(), winW);
    EXPECT_EQ(dlg.m_engine.AreaHeight(), winH);
}

TEST(MainDialog, InitialState)
{
    CLumatransDlg dlg;
    EXPECT_FALSE(Enabled(dlg, IDC_START));
    EXPECT_FALSE(Enabled(dlg, IDC_STOP));
    for (int id : {IDC_OPEN, IDC_SNAPSHOT, IDCANCEL, IDC_RECORD_VIDEO, IDC_RECORD_AUDIO, IDC_CONTAINER,
                   IDC_VIDEO_ENCODER, IDC_AUDIO_ENCODER})
        EXPECT_TRUE(Enabled(dlg, id)) << id;
    EXPECT_FALSE(Control<QCheckBox>(dlg, IDC_RECORD_VIDEO)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(dlg, IDC_RECORD_AUDIO)->isChecked());
    auto* path = Control<QLineEdit>(dlg, IDC_INPUT_PATH);
    EXPECT_TRUE(path->text().isEmpty());
    EXPECT_TRUE(path->isReadOnly());
    EXPECT_EQ(dlg.OutputCounter(), 0);

    auto* containers = Control<QComboBox>(dlg, IDC_CONTAINER);
    QStringList expected;
    for (const char* text : kAllContainers)
        expected << QString::fromUtf8(text);
    EXPECT_EQ(Items(containers), expected);
    EXPECT_EQ(containers->currentIndex(), 0);

    // The encoder lists are the engine's lists for the "asf" muxer, with the
    // codec ids as item data and the first entries selected.
    CMediaEngine& engine = dlg.m_engine;
    std::vector<std::string> vTexts, aTexts;
    std::vector<uint32_t> vIds, aIds;
    ASSERT_EQ(engine.FindOutputFormat("asf"), 1);
    ASSERT_EQ(engine.ListEncoders(vTexts, vIds, aTexts, aIds), 1);
    ASSERT_FALSE(vTexts.empty());
    ASSERT_FALSE(aTexts.empty());
    for (const auto& [id, texts, ids] : {std::tuple{IDC_VIDEO_ENCODER, &vTexts, &vIds},
                                         std::tuple{IDC_AUDIO_ENCODER, &aTexts, &aIds}}) {
        auto* combo = Control<QComboBox>(dlg, id);
        ASSERT_EQ(combo->count(), static_cast<int>(texts->size())) << id;
        for (int i = 0; i < combo->count(); ++i) {
            EXPECT_EQ(combo->itemText(i).toStdString(), (*texts)[i]);
            EXPECT_EQ(combo->itemData(i).toUInt(), (*ids)[i]);
        }
        EXPECT_EQ(combo->currentIndex(), 0) << id;
    }

    // The video area fills the frame's inside, in device pixels.
    const QRect inside = dlg.GetDlgItem(IDC_VIDEO_AREA)->contentsRect();
    const qreal dpr = dlg.devicePixelRatioF();
    EXPECT_EQ(engine.AreaWidth(), qRound(inside.width() * dpr));
    EXPECT_EQ(engine.AreaHeight(), qRound(inside.height() * dpr));
}

TEST(MainDialog, ChoosingAContainerRebuildsTheEncoderLists)
{
    CLumatransDlg dlg;
    dlg.show();
    auto* containers = Control<QComboBox>(dlg, IDC_CONTAINER);
    auto* video = Control<QComboBox>(dlg, IDC_VIDEO_ENCODER);
    auto* audio = Control<QComboBox>(dlg, IDC_AUDIO_ENCODER);
    const QStringList asfVideo = Items(video);

    // A user's choice (the keyboard on the closed list) rebuilds the lists
    // from the engine's for that muxer.
    containers->setFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(containers, Qt::Key_Down);
    ASSERT_EQ(containers->currentText(), QString::fromUtf8("matroska(mkv格式文件)"));
    std::vector<std::string> vTexts, aTexts;
    std::vector<uint32_t> vIds, aIds;
    CLumatransDlg& d = dlg;
    video->setCurrentIndex(video->count() - 1);
    ASSERT_EQ(d.m_engine.FindOutputFormat("matroska"), 1);
    ASSERT_EQ(d.m_engine.ListEncoders(vTexts, vIds, aTexts, aIds), 1);
    d.OnSelchangeContainer(); // what the notification ran, again: same lists, first entries
    ASSERT_EQ(video->count(), static_cast<int>(vTexts.size()));
    EXPECT_EQ(video->itemText(0).toStdString(), vTexts[0]);
    EXPECT_EQ(audio->itemText(0).toStdString(), aTexts[0]);
    EXPECT_EQ(video->currentIndex(), 0);
    EXPECT_EQ(audio->currentIndex(), 0);
    EXPECT_NE(Items(video), asfVideo);
    // Selecting from code sends no notification: the lists stay.
    const QStringList mkvVideo = Items(video);
    containers->setCurrentIndex(0);
    EXPECT_EQ(Items(video), mkvVideo);
}

TEST(MainDialog, FinishedMessagesReenableTheIdleControls)
{
    const unsigned messages[] = {WM_PLAY_FINISHED, WM_CONVERT_FINISHED};
    for (unsigned message : messages) {
        CLumatransDlg dlg;
        // The state of a running mode.
        for (int id : {IDC_OPEN, IDC_START, IDC_RECORD_VIDEO, IDC_RECORD_AUDIO, IDC_CONTAINER, IDC_VIDEO_ENCODER,
                       IDC_AUDIO_ENCODER})
            dlg.GetDlgItem(id)->setEnabled(false);
        dlg.GetDlgItem(IDC_STOP)->setEnabled(true);
        // Posted from another thread, as the engine's threads do.
        std::thread([&dlg, message] { PostMessage(dlg.NotifyTarget(), message); }).join();
        ASSERT_TRUE(WaitUntil([&] { return Enabled(dlg, IDC_START); }, 5000)) << message;
        for (int id : {IDC_OPEN, IDC_START, IDC_RECORD_VIDEO, IDC_RECORD_AUDIO, IDC_CONTAINER, IDC_VIDEO_ENCODER,
                       IDC_AUDIO_ENCODER, IDC_SNAPSHOT, IDCANCEL})
            EXPECT_TRUE(Enabled(dlg, id)) << message << " " << id;
        EXPECT_FALSE(Enabled(dlg, IDC_STOP)) << message;
    }
}

TEST(MainDialog, ContextMenuOffersTheAboutBox)
{
    CLumatransDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), dlg.mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(&dlg, &event);
    auto* menu = dlg.findChild<QMenu*>(QStringLiteral("IDM_SYSMENU"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }, 5000));
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* about = menu->actions().constFirst();
    EXPECT_EQ(about->text(), QString::fromUtf8("关于 Lumatrans(&A)..."));

    QString caption;
    QStringList texts;
    OnNextModal([&](QWidget* modal) {
        caption = modal->windowTitle();
        for (QLabel* label : modal->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        auto* ok = modal->findChild<QPushButton*>(QStringLiteral("IDOK"));
        if (ok && ok->isDefault() && ok->text() == QString::fromUtf8("确定"))
            ok->click();
    });
    menu->hide();
    about->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !caption.isEmpty() && !QApplication::activeModalWidget(); }, 10000));
    EXPECT_EQ(caption, QString::fromUtf8("关于 Lumatrans"));
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts[0], QString::fromUtf8("Lumatrans，" LUMATRANS_VERSION " 版"));
}

TEST(MainDialog, SystemCommandIdsSixteenToThirtyOneOpenTheAboutBox)
{
    CLumatransDlg dlg;
    const std::pair<unsigned, bool> cases[] = {{16, true}, {31, true}, {0x10010, true}, {15, false}, {32, false}, {0xF060, false}};
    for (const auto& [id, opens] : cases) {
        bool opened = false;
        const QPointer<QTimer> watch = OnNextModal(
            [&opened](QWidget* modal) {
                opened = qobject_cast<CAboutDlg*>(modal) != nullptr;
                modal->close();
            },
            500);
        // The box is modal: OnSysCommand returns once it has been closed,
        // so a box opened by a wrong id has been seen by then. The watch
        // for it ends with the case.
        dlg.OnSysCommand(id);
        EndModalWatch(watch);
        EXPECT_EQ(opened, opens) << id;
    }
}

TEST(MainDialog, ExitEscapeAndCloseEndTheDialog)
{
    enum class How { Exit, Escape, Close };
    for (How how : {How::Exit, How::Escape, How::Close}) {
        CLumatransDlg dlg;
        QTimer::singleShot(100, &dlg, [&dlg, how] {
            if (how == How::Exit)
                Control<QPushButton>(dlg, IDCANCEL)->click();
            else if (how == How::Escape)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                dlg.close();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&watchdog, &QTimer::timeout, &dlg, [&] {
            timedOut = true;
            dlg.done(42);
        });
        watchdog.start(10000);
        EXPECT_EQ(dlg.exec(), QDialog::Rejected) << static_cast<int>(how);
        EXPECT_FALSE(timedOut);
    }
}

TEST(MainDialog, ShownDialogShowsTheIdlePictureThroughSdl)
{
    CLumatransDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(dlg.m_engine.ReadVideoArea(rgb, w, h));

    // What the screen shows over the video widget is SDL's frame, not
    // something Qt painted: black with the white watermark near the top.
    // The display thread presents it again on expose: the screen is looked
    // at until it does.
    QWidget* frame = dlg.GetDlgItem(IDC_VIDEO_AREA);
    const QPoint origin = frame->mapToGlobal(frame->contentsRect().topLeft());
    QScreen* screen = dlg.screen();
    const qreal dpr = screen->devicePixelRatio();
    QImage shot;
    int differing = -1, white = 0;
    const auto look = [&] {
        shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB888);
        const QImage area = shot.copy(qRound(origin.x() * dpr), qRound(origin.y() * dpr), w, h);
        if (area.size() != QSize(w, h))
            return false;
        differing = 0;
        white = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                const QRgb s = area.pixel(x, y);
                differing += (qRed(s) != p[0] || qGreen(s) != p[1] || qBlue(s) != p[2]);
                white += (qRed(s) > 200 && qGreen(s) > 200 && qBlue(s) > 200 && y < h / 4);
            }
        return differing == 0;
    };
    WaitUntil(look, 10000);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(white, 20) << "no watermark on screen";

    // For looking at by eye; not part of any check.
    if (const char* out = std::getenv("LUMATRANS_SCREENSHOT"))
        shot.copy(dlg.frameGeometry().adjusted(-2, -2, 2, 2)).save(QString::fromLocal8Bit(out));
}

TEST(FileDialogs, SnapshotSaveDialogSettings)
{
    // A home of the test's own, so that its Pictures folder exists.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Pictures")));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_EQ(pictures, home.path() + QStringLiteral("/Pictures"));

    QString error;
    OnNextModal([&](QWidget* modal) {
        auto* fd = qobject_cast<QFileDialog*>(modal);
        if (!fd) {
            error = "no file dialog";
            modal->close();
            return;
        }
        if (fd->acceptMode() != QFileDialog::AcceptSave)
            error += "not a save dialog; ";
        if (fd->defaultSuffix() != QStringLiteral("png"))
            error += "default suffix; ";
        if (fd->nameFilters() != QStringList{QString::fromUtf8("png图像 (*.png)")})
            error += "filter; ";
        if (fd->testOption(QFileDialog::DontConfirmOverwrite))
            error += "no overwrite prompt; ";
        if (QDir(fd->directory()).absolutePath() != pictures)
            error += "folder " + fd->directory().absolutePath() + "; ";
        // The proposed name, with the default suffix the dialog adds.
        if (fd->selectedFiles() != QStringList{pictures + QStringLiteral("/20120305140709.png")})
            error += "proposed name " + fd->selectedFiles().join(',');
        // OK with the proposed name.
        QMetaObject::invokeMethod(fd, "accept");
    });
    const std::optional<std::string> chosen = ChooseSnapshotFile(nullptr, "20120305140709");
    qputenv("HOME", oldHome);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (pictures + QStringLiteral("/20120305140709.png")).toStdString());

    // Cancel gives nothing.
    OnNextModal([](QWidget* modal) { modal->close(); });
    EXPECT_FALSE(ChooseSnapshotFile(nullptr, "x").has_value());
}

TEST(FileDialogs, OpenDialogHasTheTwoFilters)
{
    QStringList filters;
    bool existingOnly = false;
    OnNextModal([&](QWidget* modal) {
        if (auto* fd = qobject_cast<QFileDialog*>(modal)) {
            filters = fd->nameFilters();
            existingOnly = fd->fileMode() == QFileDialog::ExistingFile && fd->acceptMode() == QFileDialog::AcceptOpen;
        }
        modal->close();
    });
    EXPECT_FALSE(ChooseInputFile(nullptr).has_value());
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(existingOnly);
    const QString patterns = QStringLiteral(
        "*.avi *.aac *.asf *.wmv *.wma *.flm *.flv *.mkv *.mka *.mov *.3gp *.mp4 *.mp2 *.mp3 *.mpg *.mpeg *.vob *.ts "
        "*.rm *.ra *.rmvb *.swf *.wav *.mid *.ogg");
    EXPECT_EQ(filters[0], QString::fromUtf8("所有媒体文件 (") + patterns + ")");
    EXPECT_EQ(filters[1], QString::fromUtf8("所有文件 (*)"));
}

LUMATRANS_QT_DISPLAY_TEST_MAIN()
