#include "engine/engine_report.h"

#include "engine/media_engine.h"
#include "engine/media_input.h"
#include "engine/run_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include <sys/stat.h>

#include <deque>
#include <utility>

namespace {
// FFmpeg logs from any thread, a line often in several calls.
std::mutex g_logMutex;
std::string g_lastLogLine;  // guarded by g_logMutex
uint64_t g_logSerial = 0;   // guarded by g_logMutex
// The latest lines with their serials (guarded by g_logMutex): a failure
// is often logged as its cause first, then as the wrappers that gave up.
constexpr size_t kRecentLines = 32;
// Serials rise from front to back, so the first entry above a mark is the oldest one kept since
// it.
std::deque<std::pair<uint64_t, std::string>> g_recentLines;
// Per thread, so that pieces logged by two threads at once do not mix in one line.
thread_local std::string t_pendingLine;
thread_local bool t_bIgnoreLog = false;

bool IsNewerThan(uint64_t serial, uint64_t mark)
{
    return serial != 0 && serial > mark;
}

std::string Trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Lines FFmpeg logs as errors that are no failure: the rate control's
// notes that a picture overran its buffer (the encoder goes on; what fails
// after that, if anything, is the cause).
bool IsRateControlNote(const std::string& text)
{
    return text == "rc buffer underflow" || text.rfind("max bitrate possibly too small", 0) == 0;
}

void KeepLine(const std::string& line)
{
    const std::string text = Trimmed(line);
    if (text.empty() || IsRateControlNote(text))
        return;
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_lastLogLine = text;
    ++g_logSerial;
    g_recentLines.emplace_back(g_logSerial, text);
    if (g_recentLines.size() > kRecentLines)
        g_recentLines.pop_front();
}

// The first line logged after mark, or nothing.
std::string FirstLineAfter(uint64_t mark)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    for (const auto& [serial, text] : g_recentLines)
        if (IsNewerThan(serial, mark))
            return text;
    return {};
}

void LogCallback(void* /*avcl*/, int level, const char* fmt, va_list vl)
{
    // Only errors explain a failure; nothing is ever printed.
    if (level > AV_LOG_ERROR || !fmt || t_bIgnoreLog)
        return;
    char buf[1024];
    va_list copy;
    // Formatting uses up the argument list, so it works on a copy and leaves the caller's as it
    // came.
    va_copy(copy, vl);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
    va_end(copy);
    if (n < 0)
        return;
    t_pendingLine += buf;
    // A message may hold several lines; a line may come in several calls.
    size_t nl;
    // With "a\nb" pending, "a" is kept and "b" stays until its own newline arrives.
    while ((nl = t_pendingLine.find('\n')) != std::string::npos) {
        KeepLine(t_pendingLine.substr(0, nl));
        t_pendingLine.erase(0, nl + 1);
    }
}

} // namespace

void CaptureFFmpegLog()
{
    // The level alone does not filter here: FFmpeg hands a custom callback messages of every
    // level, hence the check in LogCallback.
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(LogCallback);
}

void IgnoreFFmpegLogOnThisThread()
{
    // Holds until the thread ends. Threads it starts have their own flag, which is still false.
    t_bIgnoreLog = true;
}

CFFmpegLogMuted::CFFmpegLogMuted() : m_bWasMuted(t_bIgnoreLog)
{
    t_bIgnoreLog = true;
}

CFFmpegLogMuted::~CFFmpegLogMuted()
{
    t_bIgnoreLog = m_bWasMuted;
}

std::string LastFFmpegLogLine(uint64_t* serial)
{
    // Line and serial are read under one lock, so they belong together.
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (serial)
        *serial = g_logSerial;
    return g_lastLogLine;
}

std::string FFmpegErrorText(int averror)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    // A negative result means FFmpeg has no text for the code; the number is then shown, as in
    // "error -12345".
    if (av_strerror(averror, buf, sizeof buf) < 0)
        std::snprintf(buf, sizeof buf, "error %d", averror);
    return buf;
}

void CReportHolder::Begin()
{
    uint64_t serial = 0;
    // Read before m_mutex is taken. A line logged in between gets a higher serial and so counts as
    // the new command's.
    LastFFmpegLogLine(&serial);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_report = CEngineReport{};
    m_bSet = false;
    m_logMark = serial;
}

void CReportHolder::SetFirst(CEngineReport report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bSet)
        return;
    m_report = std::move(report);
    m_bSet = true;
}

void CReportHolder::Set(CEngineReport report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_report = std::move(report);
    m_bSet = true;
}

CEngineReport CReportHolder::Get() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_report;
}

// The log mark stays, so LogTextSinceBegin still counts from the last Begin.
void CReportHolder::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_report = CEngineReport{};
    m_bSet = false;
}

std::string CReportHolder::LogTextSinceBegin() const
{
    uint64_t mark = 0;
    {
        // The scope gives up this lock before FirstLineAfter takes the log's.
        std::lock_guard<std::mutex> lock(m_mutex);
        mark = m_logMark;
    }
    // The cause comes first; later lines are the callers giving up.
    return FirstLineAfter(mark);
}

void BeginReport(CRunRecord& r)
{
    r.report.Begin();
    r.outputPosUs = 0;
}

bool ReportFailure(CRunRecord& rec, CReason reason, const std::string& subject, int averror)
{
    // Another program took the name since it was checked.
    if (reason == CReason::StartOutputNotWritable && averror == AVERROR(EEXIST))
        reason = CReason::StartOutputExists;
    CEngineReport r;
    r.reason = reason;
    r.subject = subject;
    r.ffmpegText = averror < 0 ? FFmpegErrorText(averror) : rec.report.LogTextSinceBegin();
    rec.report.SetFirst(std::move(r));
    return false;
}

bool ReportFFmpegFailure(CRunRecord& rec, CReason reason, const std::string& subject, int averror)
{
    const std::string logged = rec.report.LogTextSinceBegin();
    if (logged.empty())
        return ReportFailure(rec, reason, subject, averror);
    CEngineReport r;
    r.reason = reason;
    r.subject = subject;
    r.ffmpegText = logged;
    rec.report.SetFirst(std::move(r));
    return false;
}

int RefuseStart(CMediaEngine& e, const char* videoName, const char* audioName, const std::string& outputPath)
{
    struct stat st;
    CReason reason = CReason::StartFailed;
    std::string subject;
    if (!e.OutputFormat())
        reason = CReason::StartNoMuxer;
    else if (!outputPath.empty() && lstat(outputPath.c_str(), &st) == 0)
        reason = CReason::StartOutputExists, subject = outputPath;
    else if (e.Playing())
        reason = CReason::StartBusy;
    else if (!e.InputFormat())
        reason = CReason::StartNoInput;
    else if (e.InputUsedUp())
        reason = CReason::StartInputUsedUp;
    else if (videoName && e.VideoStreamIndex() < 0)
        reason = CReason::StartNoVideoStream;
    else if (audioName && e.AudioStreamIndex() < 0)
        reason = CReason::StartNoAudioStream;
    ReportFailure(e.Record(), reason, subject);
    return 0;
}

bool ReportOpenError(CRunRecord& rec, int averror)
{
    // Not a demuxer's data, or nothing that can be read at all.
    const bool notMedia = averror == AVERROR_INVALIDDATA || averror == AVERROR_DEMUXER_NOT_FOUND ||
                          averror == AVERROR_DECODER_NOT_FOUND || averror == AVERROR_STREAM_NOT_FOUND;
    return ReportFailure(rec, notMedia ? CReason::OpenNotMedia : CReason::OpenCannotRead, {}, averror);
}

void ReportConversionEnd(CRunRecord& rec, const CConversionEnd& end)
{
    CEngineReport r;
    r.status = end.status;
    r.subject = end.outputPath;
    r.atUs = rec.outputPosUs.load();
    r.output = end.output;
    r.keptUs = end.keptUs;
    r.audioLeftOut = end.audioLeftOut;
    r.subtitlesLeftOut = end.subtitlesLeftOut;
    r.subtitleCuesLeftOut = end.subtitleCuesLeftOut;
    r.copyFromUs = rec.copyFromUs.load();
    r.container = end.container;
    r.audioConverted = end.audioConverted;
    r.audioConvertedTo = end.audioConvertedTo;
    r.audioCopyTried = end.audioCopyTried;
    const int writeError = end.writeError;
    if (writeError == AVERROR(ENOSPC) || writeError == AVERROR(EDQUOT) || writeError == AVERROR(EFBIG)) {
        r.reason = CReason::ConvertDiskFull;
        r.ffmpegText = FFmpegErrorText(writeError);
    } else if (writeError < 0) {
        r.reason = CReason::ConvertWriteFailed;
        r.ffmpegText = FFmpegErrorText(writeError);
    } else if (!Failed(end.status)) {
        r.reason = end.stopAsked   ? CReason::ConvertStopped
                   : end.noPicture ? CReason::ConvertFinishedNoPicture
                                   : CReason::ConvertFinished;
    } else {
        // Reading gave up: the input is damaged there. Any other status is
        // an error of its own, in FFmpeg's words.
        r.reason = end.status == CRunStatus::InputFailed ? CReason::ConvertDamagedInput : CReason::ConvertError;
        r.ffmpegText = rec.report.LogTextSinceBegin();
    }
    rec.report.Set(std::move(r));
}

void ReportPlayEnd(CRunRecord& rec, CRunStatus status)
{
    CEngineReport r;
    r.reason = CReason::PlayFailed;
    r.status = status;
    r.atUs = rec.playPosUs.load();
    r.ffmpegText = rec.report.LogTextSinceBegin();
    rec.report.Set(std::move(r));
}

void NoteOutputPacket(CRunRecord& rec, const AVPacket* pkt, AVRational tb)
{
    int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts == AV_NOPTS_VALUE)
        return;
    ts += std::max<int64_t>(pkt->duration, 0);
    const int64_t us = av_rescale_q(ts, tb, AVRational{1, AV_TIME_BASE});
    // Writers hold the muxer's lock: a plain maximum is enough.
    if (us > rec.outputPosUs.load())
        rec.outputPosUs = us;
}

void NotePlayPosition(CRunRecord& rec, const CMediaInput& input, int64_t ptsUs)
{
    if (ptsUs == AV_NOPTS_VALUE)
        return;
    rec.playPosUs = std::max<int64_t>(0, ptsUs - input.InputStartUs());
}

void NoteAudioPlayPosition(CRunRecord& rec, const CMediaInput& input, int64_t ptsUs)
{
    if (input.VideoStreamIndex() < 0)
        NotePlayPosition(rec, input, ptsUs);
}
