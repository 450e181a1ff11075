#include "app/report_line.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

const char* const kNormalStatusText =
    QT_TRANSLATE_NOOP("CReportText", "使用ffmpeg进行视频格式转换                       日期:2012.02.14");
const char* const kSnapshotFailedText = QT_TRANSLATE_NOOP("CReportText", "截图失败：无法保存 PNG 文件");

// The translation context of the bottom line's and the title's texts.
class CReportText {
    Q_DECLARE_TR_FUNCTIONS(CReportText)
};

namespace {
QString NameOf(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName();
}

// "：text" after a clause, nothing when FFmpeg said nothing.
QString Because(const std::string& text)
{
    return text.empty() ? QString() : CReportText::tr("：") + QString::fromStdString(text);
}

// What became of the file of a conversion that failed.
QString Left(const CEngineReport& r)
{
    switch (r.output) {
    case COutputLeft::Whole:
        break;
    case COutputLeft::Kept:
        return CReportText::tr("；文件已保留（到 %1 处）").arg(ClockText(r.keptUs));
    case COutputLeft::Removed:
        return CReportText::tr("；未完成的文件已删除");
    }
    return {};
}
// The tracks a conversion left out because the container cannot hold them,
// and the subtitle lines whose times do not fit.
QString LeftOut(const CEngineReport& r)
{
    const QString container = QString::fromStdString(r.container);
    QString text;
    if (r.audioLeftOut == 1)
        text += CReportText::tr("；1 条音轨未保留：%1 无法容纳").arg(container);
    else if (r.audioLeftOut > 1)
        text += CReportText::tr("；%1 条音轨未保留：%2 无法容纳").arg(r.audioLeftOut).arg(container);
    if (r.subtitlesLeftOut == 1)
        text += CReportText::tr("；1 条字幕未保留：%1 无法容纳").arg(container);
    else if (r.subtitlesLeftOut > 1)
        text += CReportText::tr("；%1 条字幕未保留：%2 无法容纳").arg(r.subtitlesLeftOut).arg(container);
    // Cues within a track: lines, not tracks.
    if (r.subtitleCuesLeftOut == 1)
        text += CReportText::tr("；1 行字幕未保留：时间不合");
    else if (r.subtitleCuesLeftOut > 1)
        text += CReportText::tr("；%1 行字幕未保留：时间不合").arg(r.subtitleCuesLeftOut);
    return text;
}

// Where a copied part starts when the output shows the keyframe before In
// (the container hides nothing before its start).
QString CopyStart(const CEngineReport& r)
{
    if (r.copyFromUs == AV_NOPTS_VALUE || r.output == COutputLeft::Removed)
        return {};
    return CReportText::tr("；复制从 %1 开始（入点前的关键帧）").arg(PreciseClockText(r.copyFromUs));
}

// The soundtracks the sound's Copy entry had converted, as they could not
// go into the container as they are (or could not be tried with it).
QString ConvertedCopies(const CEngineReport& r)
{
    const std::vector<int>& tracks = r.audioConverted;
    if (tracks.empty())
        return {};
    const QString encoder = QString::fromStdString(r.audioConvertedTo);
    const QString container = QString::fromStdString(r.container);
    if (tracks.size() == 1)
        return r.audioCopyTried
                   ? CReportText::tr("；第 %1 条音轨已转换为 %2：%3 无法保持原样").arg(tracks[0]).arg(encoder, container)
                   : CReportText::tr("；第 %1 条音轨已转换为 %2：管道输入无法试出能否保持原样").arg(tracks[0]).arg(encoder);
    QStringList numbers;
    for (const int track : tracks)
        numbers << QString::number(track);
    const QString listed = numbers.join(CReportText::tr("、"));
    const int count = static_cast<int>(tracks.size());
    return r.audioCopyTried ? CReportText::tr("；%1 条音轨（第 %2 条）已转换为 %3：%4 无法保持原样")
                                  .arg(count)
                                  .arg(listed, encoder, container)
                            : CReportText::tr("；%1 条音轨（第 %2 条）已转换为 %3：管道输入无法试出能否保持原样")
                                  .arg(count)
                                  .arg(listed, encoder);
}

// What failed, for a run that ended in an error of its own.
QString WhatFailed(CRunStatus status)
{
    switch (status) {
    case CRunStatus::Done:
        break;
    case CRunStatus::InputFailed:
        return CReportText::tr("读取输入失败");
    case CRunStatus::StepFailed:
        return CReportText::tr("处理画面或声音失败");
    case CRunStatus::EncoderFailed:
        return CReportText::tr("编码器出错");
    case CRunStatus::WriteFailed:
        return CReportText::tr("写入失败");
    case CRunStatus::TrailerFailed:
        return CReportText::tr("无法写完文件");
    case CRunStatus::DisplayScaleFailed:
        return CReportText::tr("无法缩放画面以显示");
    case CRunStatus::DisplayFailed:
        return CReportText::tr("无法显示画面");
    case CRunStatus::NothingWritten:
        return CReportText::tr("未写入任何内容");
    }
    return CReportText::tr("未知错误");
}
} // namespace

QString NormalStatusText()
{
    return CReportText::tr(kNormalStatusText);
}

QString SnapshotFailedText()
{
    return CReportText::tr(kSnapshotFailedText);
}

QString SnapshotSavedText(const std::string& path)
{
    return CReportText::tr("截图已保存：%1").arg(NameOf(path));
}

QString NeedsX11Text()
{
    return CReportText::tr("视频区域需要 X11（Xwayland）：本会话没有 X 显示，无法显示视频");
}

QString AudioTrackLine(int number, int count, const std::string& language, const std::string& title)
{
    const QString name = (QString::fromStdString(language) + QLatin1Char(' ') + QString::fromStdString(title)).trimmed();
    if (name.isEmpty())
        return CReportText::tr("音轨 %1/%2").arg(number).arg(count);
    return CReportText::tr("音轨 %1/%2：%3").arg(number).arg(count).arg(name);
}

QString ClockText(int64_t us)
{
    const int64_t total = us > 0 ? us / 1000000 : 0;
    const int64_t h = total / 3600, m = (total / 60) % 60, s = total % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

namespace {
// Why the run or the command ended as it did.
QString ReasonLine(const CEngineReport& r)
{
    const QString subject = QString::fromStdString(r.subject);
    const QString at = ClockText(r.atUs);
    switch (r.reason) {
    case CReason::None:
        return NormalStatusText();
    case CReason::OpenNoVideoArea:
        return CReportText::tr("打开失败：没有视频显示区域");
    case CReason::OpenCannotRead:
        return CReportText::tr("打开失败：无法读取文件") + Because(r.ffmpegText);
    case CReason::OpenNotMedia:
        return CReportText::tr("打开失败：不是媒体文件") + Because(r.ffmpegText);
    case CReason::OpenNoDecoder:
        return CReportText::tr("打开失败：没有可解码的流（缺少 %1 解码器）").arg(subject);
    case CReason::OpenBadStream:
        return CReportText::tr("打开失败：没有可用的流（%1）").arg(subject);
    case CReason::OpenNoPicture:
        return CReportText::tr("打开失败：第一帧画面无法解码") + Because(r.ffmpegText);
    case CReason::StartNoInput:
        return CReportText::tr("无法启动：没有打开的文件");
    case CReason::StartInputUsedUp:
        return CReportText::tr("无法启动：输入来自管道，已读过的部分无法再读（请重新打开）");
    case CReason::StartBusy:
        return CReportText::tr("无法启动：播放或转换正在进行");
    case CReason::StartNoMuxer:
        return CReportText::tr("无法启动：没有所选的复用器");
    case CReason::StartOutputExists:
        return CReportText::tr("无法启动：输出文件 %1 已存在").arg(NameOf(r.subject));
    case CReason::StartNoVideoStream:
        return CReportText::tr("无法启动：输入文件没有视频流");
    case CReason::StartNoAudioStream:
        return CReportText::tr("无法启动：输入文件没有音频流");
    case CReason::StartNoEncoder:
        return CReportText::tr("无法启动：找不到编码器 %1").arg(subject);
    case CReason::StartEncoderRefused:
        return CReportText::tr("无法启动：编码器 %1 拒绝").arg(subject) + Because(r.ffmpegText);
    case CReason::StartOutputNotWritable:
        return CReportText::tr("无法启动：输出文件夹不可写") + Because(r.ffmpegText);
    case CReason::StartHeaderRefused:
        return CReportText::tr("无法启动：复用器 %1 拒绝").arg(subject) + Because(r.ffmpegText);
    case CReason::StartFailed:
        return CReportText::tr("无法启动转换") + Because(r.ffmpegText);
    case CReason::PlayRefused:
        return CReportText::tr("无法播放") + Because(r.ffmpegText);
    case CReason::ConvertFinished:
        return CReportText::tr("转换完成：%1").arg(NameOf(r.subject));
    case CReason::ConvertFinishedNoPicture:
        return CReportText::tr("转换完成：%1（视频无法解码，画面为黑色）").arg(NameOf(r.subject));
    case CReason::ConvertStopped:
        return CReportText::tr("转换已被用户停止（%1 处）：%2").arg(at, NameOf(r.subject));
    case CReason::ConvertDiskFull:
        return CReportText::tr("转换提前结束：磁盘已满（%1 处）").arg(at) + Left(r);
    case CReason::ConvertDamagedInput:
        return CReportText::tr("转换提前结束：输入文件在 %1 处损坏").arg(at) + Because(r.ffmpegText) + Left(r);
    case CReason::ConvertWriteFailed:
        return CReportText::tr("转换提前结束：写入失败（%1 处）").arg(at) + Because(r.ffmpegText) + Left(r);
    case CReason::ConvertError:
        return CReportText::tr("转换出错结束（%1 处）：%2").arg(at, WhatFailed(r.status)) + Because(r.ffmpegText) + Left(r);
    case CReason::PlayFailed:
        return CReportText::tr("播放出错结束（%1 处）：%2").arg(at, WhatFailed(r.status)) + Because(r.ffmpegText);
    }
    return NormalStatusText();
}
} // namespace

QString ReportLine(const CEngineReport& r)
{
    return ReasonLine(r) + ConvertedCopies(r) + LeftOut(r) + CopyStart(r);
}

double ShareDone(int64_t positionUs, int64_t durationUs)
{
    if (durationUs <= 0)
        return 0.0;
    return std::clamp(static_cast<double>(std::max<int64_t>(positionUs, 0)) / durationUs, 0.0, 1.0);
}

int PercentDone(int64_t positionUs, int64_t durationUs)
{
    return static_cast<int>(ShareDone(positionUs, durationUs) * 100.0);
}

QString ConvertingTitle(const QString& base, int64_t outputUs, int64_t durationUs, int64_t elapsedMs)
{
    const QString dash = QString::fromUtf8(" — ");
    if (durationUs <= 0)
        return base + dash + CReportText::tr("%1 converted").arg(ClockText(outputUs));
    const double done = ShareDone(outputUs, durationUs);
    QString title = base + dash + QStringLiteral("%1%").arg(PercentDone(outputUs, durationUs));
    // Time left from the pace so far; none before the first output.
    if (done > 0.0 && elapsedMs > 0) {
        const double leftMs = elapsedMs * (1.0 - done) / done;
        title += QString::fromUtf8(" · ") + CReportText::tr("%1 left").arg(ClockText(static_cast<int64_t>(leftMs * 1000.0 + 999999.0)));
    }
    return title;
}

QString PlayingTitle(const QString& base, int64_t positionUs, int64_t durationUs, bool precise, const QString& marks)
{
    QString title = base + QString::fromUtf8(" — ") + (precise ? PreciseClockText(positionUs) : ClockText(positionUs));
    if (durationUs > 0)
        title += QStringLiteral(" / ") + ClockText(durationUs);
    if (!marks.isEmpty())
        title += QString::fromUtf8(" · ") + marks;
    return title;
}

QString PreciseClockText(int64_t us)
{
    const int64_t hundredths = us > 0 ? us / 10000 : 0;
    return ClockText(hundredths * 10000) + QStringLiteral(".%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

namespace {
QString InText(int64_t us)
{
    return CReportText::tr("入点 %1").arg(PreciseClockText(us));
}

QString OutText(int64_t us)
{
    return CReportText::tr("出点 %1").arg(PreciseClockText(us));
}
} // namespace

QString MarksTitleText(int64_t inUs, int64_t outUs)
{
    const bool in = inUs != AV_NOPTS_VALUE, out = outUs != AV_NOPTS_VALUE;
    if (in && out)
        return InText(inUs) + QString::fromUtf8(" – ") + OutText(outUs);
    return in ? InText(inUs) : out ? OutText(outUs) : QString();
}

QString MarksLine(int64_t inUs, int64_t outUs, bool fromStart)
{
    const bool in = inUs != AV_NOPTS_VALUE, out = outUs != AV_NOPTS_VALUE;
    if (!in && !out)
        return QString();
    const QString dot = QString::fromUtf8(" · ");
    QString line = in && out ? InText(inUs) + dot + OutText(outUs) + dot +
                                   CReportText::tr("%1 秒").arg(static_cast<double>(outUs - inUs) / 1e6, 0, 'f', 2)
                             : in ? InText(inUs) : OutText(outUs);
    if (fromStart)
        line += dot + CReportText::tr("从头读取");
    return line;
}

QString MarksClearedText()
{
    return CReportText::tr("入点和出点已清除");
}
