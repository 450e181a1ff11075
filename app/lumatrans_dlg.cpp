#include "app/lumatrans_dlg.h"

#include "app/about_dlg.h"
#include "app/app_icon.h"
#include "app/dialog_builder.h"
#include "app/dialog_template.h"
#include "app/file_dialogs.h"
#include "app/focus_style.h"
#include "app/full_screen.h"
#include "app/play_keys.h"
#include "app/report_line.h"
#include "app/resource.h"
#include "app/status_line.h"
#include "app/video_area_focus.h"
#include "platform/qt_desktop_session.h"
#include "platform/qt_video_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <atomic>
#include <memory>

namespace {
// The finished messages travel as Qt events of their own type.
QEvent::Type EventTypeOf(unsigned message)
{
    return static_cast<QEvent::Type>(QEvent::User + static_cast<int>(message));
}

// A finished message with the number of the run it ends. Made on the
// posting thread, read on the dialog's: Qt's event queue hands it over under
// its own lock, which a thread checker cannot see inside Qt, so the number
// travels with release/acquire ordering of its own.
class CFinishedEvent : public QEvent {
public:
    CFinishedEvent(unsigned message, uintptr_t run) : QEvent(EventTypeOf(message))
    {
        m_run.store(run, std::memory_order_release);
    }
    uintptr_t Run() const { return m_run.load(std::memory_order_acquire); }

private:
    std::atomic<uintptr_t> m_run{0};
};

// A control's accessible name, and that of the labels that name it.
void NameAloud(const CLumatransDlg& dlg, int id, const QString& name)
{
    QWidget* control = dlg.GetDlgItem(id);
    control->setAccessibleName(name);
    for (QLabel* label : dlg.findChildren<QLabel*>())
        if (label->buddy() == control)
            label->setAccessibleName(name);
}
} // namespace

CLumatransDlg::CLumatransDlg()
    : QDialog(nullptr), m_hIcon(AppIcon()), m_pDesktop(std::make_unique<CDesktopSession>())
{
    // A caption with a close button and a sizing border, no minimise or
    // maximise box.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    m_controls = BuildDialog(*this, MainDialogTemplate(), m_hIcon);
    m_cbVideoEncoder = qobject_cast<QComboBox*>(GetDlgItem(IDC_VIDEO_ENCODER));
    m_cbAudioEncoder = qobject_cast<QComboBox*>(GetDlgItem(IDC_AUDIO_ENCODER));
    m_cbContainer = qobject_cast<QComboBox*>(GetDlgItem(IDC_CONTAINER));
    m_pStatusLine = findChild<CStatusLine*>(QStringLiteral("IDC_STATUS_LINE"));
    m_strStatusLine = m_pStatusLine ? m_pStatusLine->FullText() : QString();
    m_strBaseTitle = windowTitle();
    // A file dropped on the dialog is opened like a chosen one.
    setAcceptDrops(true);
    // The keys go round the controls in the order they are laid out in,
    // starting at Open.
    ApplyTabOrder(m_controls, MainDialogTabOrder());
    GetDlgItem(IDC_OPEN)->setFocus(Qt::OtherFocusReason);
    // The focused control is marked from the start, not only after the
    // first Tab, and it alone.
    setAttribute(Qt::WA_KeyboardFocusChange);
    auto* focusStyle = new CFocusStyle;
    focusStyle->setParent(this);
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setStyle(focusStyle);
    // Read aloud in full: the English dialog shortens these for room
    // ("Video enc.:", "Snap", a box that says only "Video").
    NameAloud(*this, IDC_SNAPSHOT, tr("截图"));
    NameAloud(*this, IDC_VIDEO_ENCODER, tr("视频编码器"));
    NameAloud(*this, IDC_AUDIO_ENCODER, tr("音频编码器"));
    NameAloud(*this, IDC_RECORD_VIDEO, tr("录制视频"));
    NameAloud(*this, IDC_RECORD_AUDIO, tr("录制音频"));

    // Posting is thread-safe; events for a receiver that is gone are
    // dropped, and the destructor detaches before that can happen.
    m_notify = std::make_shared<CNotifyTarget>([this](unsigned message, uintptr_t run) {
        QCoreApplication::postEvent(this, std::make_unique<CFinishedEvent>(message, run).release());
    });
    m_openChooser = [this] { return ChooseInputFile(this); };
    m_engine.SetSnapshotChooser([this](const std::string& name) { return ChooseSnapshotFile(this, name); });

    auto onClick = [this](int id, void (CLumatransDlg::*handler)()) {
        connect(qobject_cast<QPushButton*>(GetDlgItem(id)), &QPushButton::clicked, this, handler);
    };
    onClick(IDC_START, &CLumatransDlg::OnStart);
    onClick(IDC_STOP, &CLumatransDlg::OnStop);
    onClick(IDC_SNAPSHOT, &CLumatransDlg::OnSnapshot);
    onClick(IDC_OPEN, &CLumatransDlg::OnOpen);
    onClick(IDCANCEL, &QDialog::reject);
    // Only a choice of the user's: selecting from code sends nothing.
    connect(m_cbContainer, qOverload<int>(&QComboBox::activated), this, [this] { OnSelchangeContainer(); });

    OnInitDialog();
}

CLumatransDlg::~CLumatransDlg()
{
    // Worker threads that end from now on post into the void.
    m_notify->Detach();
}

QWidget* CLumatransDlg::GetDlgItem(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void CLumatransDlg::OnInitDialog()
{
    DoDataExchange(false);

    // X11 has no system menu to extend: the About item goes into the
    // dialog's context menu, with the system command's id.
    m_pSysMenu = new QMenu(this);
    m_pSysMenu->setObjectName(QStringLiteral("IDM_SYSMENU"));
    QAction* about = m_pSysMenu->addAction(DialogText(kAboutBoxMenuText));
    about->setObjectName(QStringLiteral("IDM_ABOUTBOX"));
    // Queued: the About box runs once the menu has closed.
    connect(about, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); }, Qt::QueuedConnection);

    setWindowIcon(m_hIcon);
    FillContainerList();

    // The video area is an X11 window that SDL draws into: without X11
    // (a Wayland session with no Xwayland, or Qt's wayland platform asked
    // for) the dialog runs without one and says why.
    m_bX11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!m_bX11)
        ShowStatusLine(NeedsX11Text());
    // The video area fills the frame's inside. The dialog opens even when
    // the area cannot be made.
    QWidget* frame = GetDlgItem(IDC_VIDEO_AREA);
    CQtVideoParent parent(frame);
    const QRect inside = frame->contentsRect();
    // The area has device pixels; the watermark grows with them so that it
    // keeps its size against the area.
    m_engine.SetWatermarkScale(devicePixelRatioF());
    if (m_engine.WatermarkScale() != 1.0)
        m_engine.CreateWatermark();
    if (m_bX11)
        m_engine.CreateVideoArea(parent, WindowRect{0, 0, inside.width(), inside.height()}, m_notify);
    // A conversion shows no more pictures a second than the screen refreshes.
    if (const QScreen* screen = frame->screen())
        m_engine.SetDisplayRefreshRate(screen->refreshRate());
    m_pVideoWidget = frame->findChild<CQtVideoWidget*>();
    if (m_pVideoWidget) {
        m_pVideoWidget->installEventFilter(this);
        // Double-click, F and Esc switch the video area to full screen and
        // back; the area is the last tab stop.
        if (auto* box = qobject_cast<QFrame*>(frame)) {
            new CFullScreen(*this, *box, *m_pVideoWidget,
                            [this](int w, int h) { m_engine.ResizeVideoArea(w, h); });
            new CVideoAreaFocus(*box, *m_pVideoWidget);
            QWidget::setTabOrder(GetDlgItem(IDCANCEL), m_pVideoWidget);
        }
    }
    // The player's keys while play runs; a child of the dialog.
    auto* keys = new CPlayKeys(*this, m_pVideoWidget, m_engine);
    connect(keys, &CPlayKeys::AudioTrackSwitched, this, [this] { ShowAudioTrack(); });
    connect(keys, &CPlayKeys::MarksChanged, this, [this] { ShowMarks(); });
    connect(keys, &CPlayKeys::PictureStepped, this, [this] {
        m_bPreciseTitle = true;
        UpdateProgressTitle();
    });
}

void CLumatransDlg::DoDataExchange(bool toMembers)
{
    auto* recordVideo = qobject_cast<QCheckBox*>(GetDlgItem(IDC_RECORD_VIDEO));
    auto* recordAudio = qobject_cast<QCheckBox*>(GetDlgItem(IDC_RECORD_AUDIO));
    auto* path = qobject_cast<QLineEdit*>(GetDlgItem(IDC_INPUT_PATH));
    if (toMembers) {
        m_bRecordVideo = recordVideo->isChecked();
        m_bRecordAudio = recordAudio->isChecked();
        m_strInputPath = path->text();
    } else {
        recordVideo->setChecked(m_bRecordVideo);
        recordAudio->setChecked(m_bRecordAudio);
        path->setText(m_strInputPath);
        path->setCursorPosition(0); // show the path's beginning
    }
}

bool CLumatransDlg::event(QEvent* e)
{
    if (e->type() == EventTypeOf(WM_PLAY_FINISHED) || e->type() == EventTypeOf(WM_CONVERT_FINISHED)) {
        // A message of an earlier run (numbered, not the current one) is late.
        const uintptr_t run = static_cast<CFinishedEvent*>(e)->Run();
        if (run == 0 || run == m_engine.RunNumber()) {
            // The run's thread posts this on its way out: it is joined here.
            if (e->type() == EventTypeOf(WM_CONVERT_FINISHED))
                m_engine.StopConversion();
            else
                m_engine.UpdatePlayBar(); // the run is over: no bar
            OnModeFinished();
            OnModeReport(e->type() == EventTypeOf(WM_CONVERT_FINISHED));
            if (e->type() == EventTypeOf(WM_CONVERT_FINISHED))
                OnConversionEnded();
        }
        return true;
    }
    return QDialog::event(e);
}

void CLumatransDlg::DiscardFinishedMessages()
{
    QCoreApplication::removePostedEvents(this, EventTypeOf(WM_PLAY_FINISHED));
    QCoreApplication::removePostedEvents(this, EventTypeOf(WM_CONVERT_FINISHED));
}

void CLumatransDlg::SetStates(CStateChange change)
{
    QWidget* focused = focusWidget();
    const bool parked = m_bFocusParked && focused == GetDlgItem(NextControlAfter(CStateChange::ModeStopping));
    m_bFocusParked = false;
    ApplyStateChange(m_controls, change);
    // Qt has moved the focus off a control that went disabled, to whatever
    // comes next in the tab order; the control that acts next is better.
    // The video area, where a play run put it, has nothing to do once the
    // run has ended. Full screen hides the controls: the focus stays there.
    const bool lost = focused && !focused->isEnabled();
    const bool runOver = change == CStateChange::ModeEnded && focused && focused == m_pVideoWidget;
    QWidget* next = NextFocusAfter(change);
    if ((lost || parked || runOver) && next && next->isEnabled() && next->isVisible()) {
        next->setFocus(Qt::OtherFocusReason);
        m_bFocusParked = lost && change == CStateChange::ModeStopping;
    }
}

QWidget* CLumatransDlg::NextFocusAfter(CStateChange change) const
{
    // A play run is worked from the video area: Space pauses it, the
    // arrows seek. A conversion has only Stop.
    const bool playing = !(m_bRecordVideo || m_bRecordAudio);
    if (change == CStateChange::ModeStarted && playing && m_pVideoWidget && m_pVideoWidget->isVisible())
        return m_pVideoWidget;
    return GetDlgItem(NextControlAfter(change));
}

void CLumatransDlg::RegainFocus(QWidget* focused, bool wasActive)
{
    if (!wasActive)
        return;
    activateWindow();
    if (focused && focused->isEnabled() && focused->window() == this)
        focused->setFocus(Qt::ActiveWindowFocusReason);
}

void CLumatransDlg::keyPressEvent(QKeyEvent* e)
{
    // Esc ends the dialog, but never a conversion that still runs: there it
    // does nothing (Stop stops it, Quit ends both).
    if (e->key() == Qt::Key_Escape && m_engine.HasConversion()) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void CLumatransDlg::OnModeFinished()
{
    // The posting thread has ended its own work (a conversion's thread has
    // been joined by now, in event).
    SetStates(CStateChange::ModeEnded);
}

void CLumatransDlg::contextMenuEvent(QContextMenuEvent* e)
{
    m_pSysMenu->popup(e->globalPos());
}

void CLumatransDlg::OnSysCommand(unsigned id)
{
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.exec();
    }
}
