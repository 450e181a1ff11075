#pragma once
// What the engine has to say about its last command or run: a reason code,
// the subject (an encoder's name, the output file) and FFmpeg's own words.
// FFmpeg's log is captured, never printed: the last error line is kept so
// that a failure can quote it.
#include "engine/run_status.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

class CMediaEngine;
class CMediaInput;
struct CRunRecord;
struct AVPacket;

enum class CReason {
    None,
    // Open
    OpenNoVideoArea,
    OpenCannotRead,    // the file cannot be opened or read
    OpenNotMedia,      // no demuxer takes it
    OpenNoDecoder,     // subject: the codec without a decoder in this build
    OpenBadStream,     // subject: the codec and what its parameters lack
    OpenNoPicture,     // the first picture cannot be decoded or shown
    // Start
    StartNoInput,
    StartInputUsedUp, // a FIFO an earlier run has read from
    StartBusy,
    StartNoMuxer,
    StartOutputExists,  // subject: the output path
    StartNoVideoStream, // video asked for, the input has none
    StartNoAudioStream,
    StartNoEncoder,       // subject: the encoder name
    StartEncoderRefused,  // subject: the encoder name
    StartOutputNotWritable, // subject: the output path
    StartHeaderRefused,   // subject: the muxer name
    StartFailed,
    PlayRefused,
    // End of a conversion
    ConvertFinished,    // subject: the output path
    ConvertFinishedNoPicture, // subject: the output path; no picture decoded, the video is black
    ConvertStopped,     // subject: the output path
    ConvertDiskFull,    // subject: the output path
    ConvertDamagedInput,
    ConvertWriteFailed, // subject: the output path
    ConvertError,
    // End of a play run
    PlayFailed, // status: what failed
};

// What is left of a conversion's output after the run.
enum class COutputLeft {
    Whole,   // finished as usual
    Kept,    // the run failed, yet the file was finished and reads back
    Removed, // the run failed and the file could not be finished: removed
};

struct CEngineReport {
    CReason reason = CReason::None;
    std::string subject;
    std::string ffmpegText; // FFmpeg's reason, English as FFmpeg says it
    int64_t atUs = AV_NOPTS_VALUE; // where in the media it happened
    CRunStatus status = CRunStatus::Done; // how a conversion's or play run's thread ended
    COutputLeft output = COutputLeft::Whole;
    int64_t keptUs = 0; // Kept: how far the file reads back
    // A conversion's tracks that the container cannot hold, and its name.
    int audioLeftOut = 0;
    int subtitlesLeftOut = 0;
    std::string container{};
    // Subtitle cues left out because their times do not fit the film.
    int subtitleCuesLeftOut = 0;
    // Where a copied part starts, from the input's start, when that is the
    // keyframe before In (AV_NOPTS_VALUE: at In).
    int64_t copyFromUs = AV_NOPTS_VALUE;
    // With the sound's Copy entry: the soundtracks converted as they could
    // not go as they are (numbers among the input's, from 1), the encoder
    // they went to, and whether the container was tried with them (not for
    // an input that cannot be read twice, a pipe).
    std::vector<int> audioConverted{};
    std::string audioConvertedTo{};
    bool audioCopyTried = true;
};

// The engine's last report; set by any thread, read by the dialog.
class CReportHolder {
public:
    // A new command: forgets the last report and ignores older log lines.
    void Begin();
    // Keeps report unless this command has one already (the first failure
    // is the cause; later ones follow from it).
    void SetFirst(CEngineReport report);
    // Replaces whatever is kept.
    void Set(CEngineReport report);
    CEngineReport Get() const;
    void Clear();
    // FFmpeg's last error line since Begin, or "".
    std::string LogTextSinceBegin() const;

private:
    mutable std::mutex m_mutex;
    CEngineReport m_report;
    bool m_bSet = false;
    uint64_t m_logMark = 0;
};

// Routes FFmpeg's log into the capture (process-wide; idempotent).
void CaptureFFmpegLog();
// What FFmpeg logs on the calling thread from now on is dropped: for a
// thread that only tries things, whose failures explain nothing the user did.
void IgnoreFFmpegLogOnThisThread();
// The same for as long as it lives (trials made on a thread whose log
// still counts afterwards).
class CFFmpegLogMuted {
public:
    CFFmpegLogMuted();
    ~CFFmpegLogMuted();
    CFFmpegLogMuted(const CFFmpegLogMuted&) = delete;
    CFFmpegLogMuted& operator=(const CFFmpegLogMuted&) = delete;

private:
    bool m_bWasMuted;
};
// The last error line FFmpeg logged, and its serial number (0: none yet).
std::string LastFFmpegLogLine(uint64_t* serial = nullptr);
// av_strerror as a string.
std::string FFmpegErrorText(int averror);

// ---- hooks called where things fail or progress
void BeginReport(CRunRecord& r);
// reason for the running command; averror < 0 quotes av_strerror,
// otherwise the last captured log line.
// Returns false, so that a failing step can end with it.
bool ReportFailure(CRunRecord& r, CReason reason, const std::string& subject = {}, int averror = 0);
// As ReportFailure, but FFmpeg's log line (more specific: the sizes an
// encoder accepts, say) before av_strerror's text.
bool ReportFFmpegFailure(CRunRecord& r, CReason reason, const std::string& subject, int averror);
// A start refused before anything was made: finds out why from the
// engine's state; returns 0.
int RefuseStart(CMediaEngine& e, const char* videoName, const char* audioName, const std::string& outputPath);
// Why avformat_open_input / avformat_find_stream_info failed; false.
bool ReportOpenError(CRunRecord& r, int averror);
// How a conversion ended, as its thread found it.
struct CConversionEnd {
    CRunStatus status = CRunStatus::Done;
    std::string outputPath;
    int writeError = 0;     // the output's first write error; 0: none
    bool stopAsked = false; // a stop ended the run
    bool noPicture = false; // the video had no picture, black was written
    COutputLeft output = COutputLeft::Whole; // what became of the file
    int64_t keptUs = 0;     // with COutputLeft::Kept: how far it reads
    int audioLeftOut = 0;   // soundtracks the container cannot hold
    int subtitlesLeftOut = 0; // subtitle tracks the container cannot hold
    int subtitleCuesLeftOut = 0; // subtitle cues whose times do not fit
    std::string container{}; // the muxer's name
    std::vector<int> audioConverted{}; // soundtracks a Copy choice converted (CEngineReport)
    std::string audioConvertedTo{};    // the encoder they went to
    bool audioCopyTried = true;        // whether the muxer was tried with them
};
// The conversion thread's end: maps its status (and a write error noted on
// the way) to a reason.
void ReportConversionEnd(CRunRecord& r, const CConversionEnd& end);
// A play run that failed (its first failure): where it was, and FFmpeg's
// last words since the run began.
void ReportPlayEnd(CRunRecord& r, CRunStatus status);
// A packet about to be written (timestamps in tb): moves the output
// position on.
void NoteOutputPacket(CRunRecord& r, const AVPacket* pkt, AVRational tb);
// A presented picture or played samples at pts (AV_TIME_BASE units of the
// input's timeline).
void NotePlayPosition(CRunRecord& r, const CMediaInput& input, int64_t ptsUs);
// Played samples move the position only when there is no video.
void NoteAudioPlayPosition(CRunRecord& r, const CMediaInput& input, int64_t ptsUs);
