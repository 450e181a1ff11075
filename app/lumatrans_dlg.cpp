#include "app/lumatrans_dlg.h"

#include "app/about_dlg.h"
#include "app/app_icon.h"
#include "app/dialog_builder.h"
#include "app/dialog_template.h"
#include "app/file_dialogs.h"
#include "app/full_screen.h"
#include "app/play_keys.h"
#include "app/resource.h"
#include "platform/qt_desktop_session.h"
#include "platform/qt_video_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFrame>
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
    m_pStatusLine = findChild<QLabel*>(QStringLiteral("IDC_STATUS_LINE"));
    m_strStatusLine = m_pStatusLine ? m_pStatusLine->text() : QString();
    m_strBaseTitle = windowTitle();
    // A file dropped on the dialog is opened like a chosen one.
    setAcceptDrops(true);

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
    m_engine.CreateVideoArea(parent, WindowRect{0, 0, inside.width(), inside.height()}, m_notify);
    // A conversion shows no more pictures a second than the screen refreshes.
    if (const QScreen* screen = frame->screen())
        m_engine.SetDisplayRefreshRate(screen->refreshRate());
    m_pVideoWidget = frame->findChild<CQtVideoWidget*>();
    if (m_pVideoWidget) {
        m_pVideoWidget->installEventFilter(this);
        // Double-click, F and Esc switch the video area to full screen and back.
        if (auto* box = qobject_cast<QFrame*>(frame))
            new CFullScreen(*this, *box, *m_pVideoWidget,
                            [this](int w, int h) { m_engine.ResizeVideoArea(w, h); });
    }
    // Space, Left, Right and Home while play runs; a child of the dialog.
    new CPlayKeys(*this, m_pVideoWidget, m_engine);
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
