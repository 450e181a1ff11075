#pragma once
// The main dialog (template 102): owns the engine, hosts the video area,
// holds the lists, check boxes and buttons, and runs the commands.
#include "app/control_states.h"
#include "engine/media_engine.h"
#include "platform/notify.h"

#include <QDialog>
#include <QIcon>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;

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
    // Menu commands: ids 16 to 31 open the About box.
    void OnSysCommand(unsigned id);
    // Both finished messages re-enable the idle controls.
    void OnModeFinished();

    // A member, so it goes before QDialog's destructor deletes the widgets:
    // the engine stops its threads and tears SDL down while the video
    // window still exists.
    CMediaEngine m_engine;

protected:
    bool event(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void OnInitDialog();
    // toMembers: controls into members; otherwise members into controls.
    void DoDataExchange(bool toMembers);
    // Drops finished messages still queued: they come from a mode that has
    // ended already and must not end the state of the next one.
    void DiscardFinishedMessages();
    void SetStates(CStateChange change) { ApplyStateChange(m_controls, change); }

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
};
