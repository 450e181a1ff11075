#pragma once
// The main dialog (template 102): owns the engine, hosts the video area,
// holds the lists, check boxes and buttons, and runs the commands.
#include "app/control_states.h"
#include "convert/encoder_lists.h"
#include "engine/media_engine.h"
#include "platform/notify.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>

class CDesktopSession;
class CStatusLine;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTimer;

class CLumatransDlg : public QDialog {
    Q_OBJECT
public:
    // Asks for the input file; nothing when cancelled.
    using OpenChooser = std::function<std::optional<std::string>()>;

    CLumatransDlg();
    ~CLumatransDlg() override;

    // The control with the given id (IDC_…), or null.
    QWidget* GetDlgItem(int id) const;
    // Replaces the open dialog (tests).
    void SetOpenChooser(OpenChooser chooser) { m_openChooser = std::move(chooser); }
    // Where the engine posts its finished messages.
    const NotifyHandle& NotifyTarget() const { return m_notify; }
    int OutputCounter() const { return m_nOutputCounter; }

    // Commands.
    void OnOpen();
    void OnStart();
    void OnStop();
    void OnSnapshot();
    // Lists.
    void FillContainerList();
    void OnSelchangeContainer();
    // The item data role that marks an encoder list's Copy entry.
    static constexpr int kCopyEntryRole = Qt::UserRole + 1;
    // The name StartConversion is given for a list's current entry: the
    // text before its "(", or kCopyEncoderName for the Copy entry.
    static std::string ChosenEncoderName(const QComboBox* combo);
    // Opens path as Open does with a chosen file (start-up argument, a
    // dropped file); refused (false, nothing changes) while a mode runs.
    bool OpenFile(const QString& path);
    // The bottom line's current text (the full text, also when shortened
    // on screen).
    QString StatusLine() const { return m_strStatusLine; }
    // Menu commands: ids 16 to 31 open the About box.
    void OnSysCommand(unsigned id);
    // Both finished messages re-enable the idle controls.
    void OnModeFinished();

    // A member, so it goes before QDialog's destructor deletes the widgets:
    // the engine stops its threads and tears SDL down while the video
    // window still exists.
    CMediaEngine m_engine;
    // The encoder lists of every container, worked out on a thread of its
    // own from the start, so that choosing a container never waits.
    std::unique_ptr<CEncoderListCache> m_pListCache;

protected:
    bool event(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void OnInitDialog();
    // toMembers: controls into members; otherwise members into controls.
    void DoDataExchange(bool toMembers);
    // Drops finished messages still queued: they come from a mode that has
    // ended already and must not end the state of the next one.
    void DiscardFinishedMessages();
    // Enables and disables the controls; the focus a change takes away
    // goes to the control that acts next.
    void SetStates(CStateChange change);
    // Where the focus goes when a change takes it away.
    QWidget* NextFocusAfter(CStateChange change) const;
    // After a file dialog: the dialog is the active window again, with the
    // focus where it was (Qt on X11 can leave it with none). Only where it
    // was active before the file dialog: another window the user went to
    // keeps its place.
    void RegainFocus(QWidget* focused, bool wasActive);
    // The bottom line and the title (lumatrans_dlg_report.cpp).
    void ShowStatusLine(const QString& text);
    void ShowEngineReport();
    // The soundtrack the play run plays ("Audio 2/2: eng English").
    void ShowAudioTrack();
    // The marks changed: the bottom line says them (or that they were
    // cleared), the title shows them.
    void ShowMarks();
    void StartProgress(bool converting);
    void EndProgress();
    void UpdateProgressTitle();
    // Open's second half: shows and opens path, sets the states and says
    // why when it failed.
    void OpenChosen(const std::string& path);
    // After a finished message: the title returns, and a conversion says
    // how it ended.
    void OnModeReport(bool conversion);
    void ShowStartRefusal(bool converting);
    // The desktop session around a conversion (lumatrans_dlg_desktop.cpp):
    // kept awake while it runs; told how it ended when the dialog is not
    // the active window.
    void OnConversionStarted();
    void OnConversionEnded();
    // The file a drop carries: the first URL, when it is a local file.
    static std::optional<QString> DroppedFile(const QDropEvent* e);

    QIcon m_hIcon;
    QComboBox* m_cbVideoEncoder = nullptr;
    QComboBox* m_cbAudioEncoder = nullptr;
    bool m_bRecordVideo = false;
    bool m_bRecordAudio = false;
    QComboBox* m_cbContainer = nullptr;
    QString m_strInputPath;
    int m_nOutputCounter = 0;

    std::map<int, QWidget*> m_controls;
    QMenu* m_pSysMenu = nullptr;
    NotifyHandle m_notify;
    OpenChooser m_openChooser;

    // Bottom line and title progress (GUI thread). The progress bar has no
    // size: it carries the title's progress for screen readers.
    CStatusLine* m_pStatusLine = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QString m_strStatusLine;
    QString m_strBaseTitle;
    QTimer* m_pProgressTimer = nullptr;
    QWidget* m_pVideoWidget = nullptr;
    QElapsedTimer m_modeClock;
    bool m_bProgressConverting = false;
    // A picture step while paused: the title's position reads to the
    // hundredth until play goes on.
    bool m_bPreciseTitle = false;

    // Keyboard focus (GUI thread): set when a stop being asked moved the
    // focus off Stop; the run's end moves it on to Start.
    bool m_bFocusParked = false;
    // Qt runs on X11, where the video area can be made (GUI thread).
    bool m_bX11 = false;

    // Desktop notifications and sleep inhibition (GUI thread).
    std::unique_ptr<CDesktopSession> m_pDesktop;
};
