// Open, Start, Stop and Snapshot.
#include "app/lumatrans_dlg.h"

#include "app/output_path.h"
#include "app/report_line.h"

#include <QComboBox>
#include <QFile>
#include <QPointer>

#include <climits>

void CLumatransDlg::OnOpen()
{
    const QPointer<QWidget> focused = focusWidget();
    const bool active = isActiveWindow();
    const std::optional<std::string> chosen = m_openChooser ? m_openChooser() : std::nullopt;
    RegainFocus(focused, active);
    if (!chosen)
        return;
    OpenChosen(*chosen);
}

void CLumatransDlg::OpenChosen(const std::string& path)
{
    m_strInputPath = QFile::decodeName(QByteArray::fromStdString(path));
    DoDataExchange(false);
    // OpenInput stops any running mode and closes the previous input first.
    const bool opened = m_engine.OpenInput(path);
    // The Copy entries follow the input.
    OnSelchangeContainer();
    SetStates(opened ? CStateChange::OpenSucceeded : CStateChange::OpenFailed);
    // Without X11 there is no video area to open into: say why.
    if (!opened && !m_bX11 && m_engine.Report().Get().reason == CReason::OpenNoVideoArea)
        ShowStatusLine(NeedsX11Text());
    else
        ShowEngineReport();
}

void CLumatransDlg::OnStart()
{
    DoDataExchange(true);

    // Never overwrite: an existing name (from an earlier run, say) moves
    // the number on. The counter itself grows only on a successful start.
    const std::string input = QFile::encodeName(m_strInputPath).toStdString();
    const std::string container = m_cbContainer->currentData().toString().toStdString();
    const int number = FirstFreeCounter(input, m_nOutputCounter, container, PathIsTaken);
    const std::string outputPath = OutputPath(input, number, container);
    const std::string videoName = ChosenEncoderName(m_cbVideoEncoder);
    const std::string audioName = ChosenEncoderName(m_cbAudioEncoder);

    // A mode stopped by Stop posts its finished message on its way out;
    // handled after this start, it would free the controls of the new mode.
    DiscardFinishedMessages();
    const bool converting = m_bRecordVideo || m_bRecordAudio;
    m_engine.ResetPositions();
    int started = 0;
    if (!converting)
        started = m_engine.StartPlayback();
    else
        started = m_engine.StartConversion(m_bRecordVideo ? videoName.c_str() : nullptr,
                                           m_bRecordAudio ? audioName.c_str() : nullptr, outputPath);
    if (!started) {
        ShowStartRefusal(converting);
        return;
    }
    ShowStatusLine(NormalStatusText());
    StartProgress(converting);
    SetStates(CStateChange::ModeStarted);
    if (converting) {
        m_nOutputCounter = number < INT_MAX ? number + 1 : number;
        OnConversionStarted();
    }
}

void CLumatransDlg::OnStop()
{
    // The members still hold the boxes of the last Start: they name the
    // running mode.
    if (m_bRecordVideo || m_bRecordAudio) {
        // The conversion finishes its file on its own threads and says so
        // with its finished message; the dialog does not wait for it.
        if (m_engine.RequestConversionStop())
            SetStates(CStateChange::ModeStopping);
        return;
    }
    if (!m_engine.StopPlayback())
        return;
    SetStates(CStateChange::ModeEnded);
    EndProgress();
    ShowStatusLine(NormalStatusText());
}

void CLumatransDlg::OnSnapshot()
{
    // The controls stay as they are; the bottom line says where the
    // snapshot went, or that it could not be saved.
    const QPointer<QWidget> focused = focusWidget();
    const bool active = isActiveWindow();
    const int taken = m_engine.TakeSnapshot();
    RegainFocus(focused, active);
    if (!taken)
        ShowStatusLine(SnapshotFailedText());
    else if (!m_engine.SavedSnapshotPath().empty())
        ShowStatusLine(SnapshotSavedText(m_engine.SavedSnapshotPath()));
    else
        ShowStatusLine(NormalStatusText());
}

void CLumatransDlg::ShowStartRefusal(bool converting)
{
    // Play start refusals come without a report of the engine's, but for
    // an input that cannot be read again.
    CEngineReport report = m_engine.Report().Get();
    if (!converting && report.reason != CReason::StartInputUsedUp)
        report = CEngineReport{m_engine.InputFormat() ? CReason::PlayRefused : CReason::StartNoInput, {}, {}};
    ShowStatusLine(ReportLine(report));
}
