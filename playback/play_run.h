#pragma once
#include "engine/run_status.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

// Which picture a seek shows first: the first one at or after its target
// (an ordinary seek), the latest one at or before it (the picture shown at
// In), or the latest one before it (a step back from the picture on screen
// at the target).
enum class CLanding { AtOrAfter, AtOrBefore, Before };

// A seek asked of a play run. targetUs: where the clock and the sound go
// on from, and what the landing is measured against (the input's timeline,
// AV_TIME_BASE units). leadUs: how much further back the input is moved, for
// a landing on an earlier picture whose keyframe the demuxer placed after
// the target.
struct CSeekRequest {
    int64_t targetUs = 0;
    CLanding landing = CLanding::AtOrAfter;
    int64_t leadUs = 0;

    // Where the input is moved to (never before startUs, the input's start).
    int64_t InputPositionUs(int64_t startUs) const
    {
        const int64_t pos = targetUs - leadUs - (landing == CLanding::Before ? 1 : 0);
        return pos > startUs ? pos : startUs;
    }
    // The same seek with the input moved further back: 1 s, then 4 s, then
    // to the input's start.
    CSeekRequest FurtherBack(int64_t startUs) const
    {
        constexpr int64_t kFirstLeadUs = 1000000;
        CSeekRequest r = *this;
        r.leadUs = leadUs == 0 ? kFirstLeadUs : leadUs < 4 * kFirstLeadUs ? 4 * kFirstLeadUs : targetUs - startUs + 1;
        return r;
    }
};

// What one play run has reached: which of its streams have ended, whether
// it was asked to stop, its first failure, whether it is paused and the
// seeks asked of it and carried out. The reader waits here for the run's
// end or a seek, the video thread while paused; a stop wakes every waiter.
class CPlayRun {
public:
    // How the reader's wait at the end of the input ended.
    enum class EndWait { Ended, Stopped, Seek };

    // A new run playing video and/or audio.
    void Begin(bool video, bool audio);
    bool PlaysVideo();
    bool PlaysAudio();
    // A stream has ended for good (a failure or the stop).
    void VideoEnded();
    void AudioEnded();
    // A stream has reached its end as it stood after seek serial; ignored
    // once a later seek has brought it back.
    void VideoEnded(uint32_t serial);
    void AudioEnded(uint32_t serial);
    void Stop();
    bool Stopping();
    // A thread of the run failed: the first failure is kept (Done changes
    // nothing).
    void Fail(CRunStatus status);
    CRunStatus Status() const;
    // Waits until every stream the run plays has ended (true) or a stop
    // came (false).
    bool WaitForEnd();
    // The same, also ended by a seek asked for (Seek) while a stream is
    // still playing.
    EndWait WaitForEndOrSeek();
    // Sleeps up to us microseconds; false when a stop came.
    bool Sleep(int64_t us);

    // ---- pause: set by the dialog's thread, looked at by the run's threads
    void Pause(bool paused);
    bool Paused();
    // Waits while the run is paused, until it resumes, a stop comes, the
    // run has carried out a seek after serial or (with steps) a picture
    // step can be taken; false when a stop came.
    bool WaitWhilePaused(uint32_t serial, bool steps = false);

    // ---- picture steps while paused: queued by the dialog's thread, taken
    // one at a time by the video thread
    // forward: the next picture; otherwise the one before.
    void QueueStep(bool forward);
    // The oldest step, once no seek is asked for or under way and the last
    // one carried out is serial (a step goes from the picture the last one
    // landed on).
    std::optional<bool> TakeStep(uint32_t serial);
    void ClearSteps();

    // ---- the end of a part (a run with an Out mark)
    // The video (or the sound) of seek serial has reached Out; ignored
    // after a later seek.
    void PassedOut(bool video, uint32_t serial);
    // Every stream the run still plays has reached Out: nothing more needs
    // reading.
    bool AllPassedOut();

    // ---- seeks: asked by the dialog's thread, carried out by the reader
    // Asks for the run to go on from targetUs (a later request replaces one
    // not yet taken).
    void RequestSeek(int64_t targetUs) { RequestSeek(CSeekRequest{targetUs}); }
    void RequestSeek(const CSeekRequest& request);
    // The same, unless another seek is asked for already or the run has
    // carried out a seek after serial; false then.
    bool RequestSeekAfter(uint32_t serial, const CSeekRequest& request);
    bool SeekPending();
    // Asks for the sound to go on with the soundtrack of stream at the
    // next seek carried out (a later request replaces one not yet taken).
    void RequestAudioSwitch(int stream);
    // The stream asked for and not yet taken, which is taken.
    std::optional<int> TakeAudioSwitch();
    // The target asked for and not yet taken, if any.
    std::optional<int64_t> PendingSeek();
    // The request, which is taken: the seek is under way until BeginSeek
    // or SeekFailed.
    std::optional<CSeekRequest> TakeSeek();
    // The reader has sought the input for request: a new seek number, and
    // the streams that still play (live) are playing again. Returns the
    // number.
    uint32_t BeginSeek(bool videoLive, bool audioLive, const CSeekRequest& request);
    // The request of seek serial (the landing its pictures make); an
    // ordinary seek when serial is not the last one.
    CSeekRequest RequestOf(uint32_t serial);
    // A seek the input refused: the run goes on from where it was.
    void SeekFailed();
    // Number of the last seek carried out (0: none yet).
    uint32_t Serial();
    int SeeksDone();
    int SeeksFailed();

private:
    // Written by the video thread (VideoEnded), the audio callback
    // (AudioEnded), StartPlayback (Begin), StopPlayback (Stop), the dialog's
    // thread (Pause, RequestSeek, RequestAudioSwitch) and the reader
    // (TakeSeek, TakeAudioSwitch, BeginSeek, SeekFailed), the steps by the
    // dialog's thread (QueueStep, ClearSteps) and the video thread
    // (TakeStep, RequestSeekAfter), Out by the video thread and the audio
    // callback, failures by any of the run's threads; all under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bVideo = false;
    bool m_bAudio = false;
    bool m_bVideoLeft = false;
    bool m_bAudioLeft = false;
    bool m_bStop = false;
    bool m_bPaused = false;
    std::optional<CSeekRequest> m_seekRequest;
    bool m_bSeeking = false;
    CSeekRequest m_lastRequest;
    std::deque<bool> m_steps;
    bool m_bVideoPassedOut = false;
    bool m_bAudioPassedOut = false;
    std::optional<int> m_audioSwitch;
    uint32_t m_serial = 0;
    int m_seeksDone = 0;
    int m_seeksFailed = 0;
    CRunStatus m_status = CRunStatus::Done;
};
