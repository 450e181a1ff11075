// The bottom line, the title's progress, and opening a file given at
// start-up or dropped on the dialog.
#include "app/lumatrans_dlg.h"

#include "app/report_line.h"
#include "app/resource.h"
#include "app/status_line.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>

namespace {
constexpr int kProgressIntervalMs = 200;
} // namespace

void CLumatransDlg::ShowStatusLine(const QString& text)
{
    m_strStatusLine = text;
    if (m_pStatusLine)
        m_pStatusLine->ShowText(text);
}

void CLumatransDlg::ShowEngineReport()
{
    ShowStatusLine(ReportLine(m_engine.Report().Get()));
}

void CLumatransDlg::ShowAudioTrack()
{
    const std::vector<CMediaEngine::AudioTrack>& tracks = m_engine.AudioTracks();
    const int played = m_engine.PlayedAudioTrack();
    if (played < 0 || played >= static_cast<int>(tracks.size()))
        return;
    const CMediaEngine::AudioTrack& t = tracks[static_cast<size_t>(played)];
    ShowStatusLine(AudioTrackLine(played + 1, static_cast<int>(tracks.size()), t.language, t.title));
}

void CLumatransDlg::ShowMarks()
{
    const QString line =
        MarksLine(m_engine.InMarkUs(), m_engine.OutMarkUs(), m_engine.HasMarks() && m_engine.PartReadsFromStart());
    ShowStatusLine(line.isEmpty() ? MarksClearedText() : line);
    if (m_pProgressTimer && m_pProgressTimer->isActive())
        UpdateProgressTitle();
}

void CLumatransDlg::OnModeReport(bool conversion)
{
    EndProgress();
    // A play run has something to say only when it failed.
    if (conversion || Failed(m_engine.PlayStatus()))
        ShowEngineReport();
    else
        ShowStatusLine(NormalStatusText());
}

void CLumatransDlg::StartProgress(bool converting)
{
    m_bProgressConverting = converting;
    m_modeClock.start();
    if (!m_pProgressTimer) {
        m_pProgressTimer = new QTimer(this);
        connect(m_pProgressTimer, &QTimer::timeout, this, [this] { UpdateProgressTitle(); });
    }
    m_pProgressTimer->start(kProgressIntervalMs);
    if (!m_pProgress) {
        // No size: the look stays; screen readers read its value.
        m_pProgress = new QProgressBar(this);
        m_pProgress->setObjectName(QStringLiteral("IDC_PROGRESS"));
        m_pProgress->setGeometry(0, 0, 0, 0);
        m_pProgress->setTextVisible(false);
        m_pProgress->setFocusPolicy(Qt::NoFocus);
        m_pProgress->setAccessibleName(tr("进度"));
    }
    m_pProgress->show();
    UpdateProgressTitle();
}

void CLumatransDlg::EndProgress()
{
    if (m_pProgressTimer)
        m_pProgressTimer->stop();
    if (m_pProgress)
        m_pProgress->hide();
    setWindowTitle(m_strBaseTitle);
}

void CLumatransDlg::UpdateProgressTitle()
{
    // A conversion of a part counts the part.
    const int64_t duration = m_bProgressConverting ? m_engine.MarkedDurationUs() : m_engine.InputDurationUs();
    const int64_t position = m_bProgressConverting ? m_engine.OutputPositionUs() : m_engine.PlayPositionUs();
    if (m_bProgressConverting) {
        setWindowTitle(ConvertingTitle(m_strBaseTitle, position, duration, m_modeClock.elapsed()));
    } else {
        // The position to the hundredth after a picture step while paused,
        // or with marks set.
        m_bPreciseTitle = m_bPreciseTitle && m_engine.PlaybackPaused();
        const QString marks = MarksTitleText(m_engine.InMarkUs(), m_engine.OutMarkUs());
        setWindowTitle(PlayingTitle(m_strBaseTitle, position, duration, m_bPreciseTitle || !marks.isEmpty(), marks));
    }
    // Without a duration there is no share: a busy bar.
    m_pProgress->setRange(0, duration > 0 ? 100 : 0);
    m_pProgress->setValue(duration > 0 ? PercentDone(position, duration) : 0);
}

bool CLumatransDlg::OpenFile(const QString& path)
{
    // While a mode runs Open is disabled, and so is every other way in.
    QWidget* open = GetDlgItem(IDC_OPEN);
    if (path.isEmpty() || (open && !open->isEnabled()))
        return false;
    OpenChosen(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString());
    return true;
}

std::optional<QString> CLumatransDlg::DroppedFile(const QDropEvent* e)
{
    const QMimeData* mime = e->mimeData();
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty())
        return std::nullopt;
    const QUrl url = mime->urls().first();
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    // Folders and anything else that is not a file are not opened.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

void CLumatransDlg::dragEnterEvent(QDragEnterEvent* e)
{
    QWidget* open = GetDlgItem(IDC_OPEN);
    if (open && open->isEnabled() && DroppedFile(e))
        e->acceptProposedAction();
    else
        e->ignore();
}

void CLumatransDlg::dropEvent(QDropEvent* e)
{
    const std::optional<QString> path = DroppedFile(e);
    if (path && OpenFile(*path))
        e->acceptProposedAction();
    else
        e->ignore();
}

bool CLumatransDlg::eventFilter(QObject* watched, QEvent* e)
{
    // The video area is a native window of its own: its right clicks open
    // the dialog's menu too.
    if (watched == m_pVideoWidget && e->type() == QEvent::ContextMenu) {
        m_pSysMenu->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
        return true;
    }
    return QDialog::eventFilter(watched, e);
}
