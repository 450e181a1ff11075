#pragma once
#include "engine/run_status.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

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
    // Waits while the run is paused, until it resumes, a stop comes or the
    // run has carried out a seek after serial; false when a stop came.
    bool WaitWhilePaused(uint32_t serial);

    // ---- seeks: asked by the dialog's thread, carried out by the reader
    // Asks for the run to go on from targetUs (a later request replaces one
    // not yet taken).
    void RequestSeek(int64_t targetUs);
    bool SeekPending();
    // Asks for the sound to go on with the soundtrack of stream at the
    // next seek carried out (a later request replaces one not yet taken).
    void RequestAudioSwitch(int stream);
    // The stream asked for and not yet taken, which is taken.
    std::optional<int> TakeAudioSwitch();
    // The target asked for and not yet taken, if any.
    std::optional<int64_t> PendingSeek();
    // The same, which is taken.
    std::optional<int64_t> TakeSeek();
    // The reader has sought the input: a new seek number, and the streams
    // that still play (live) are playing again. Returns the number.
    uint32_t BeginSeek(bool videoLive, bool audioLive);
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
    // (TakeSeek, TakeAudioSwitch, BeginSeek, SeekFailed), failures by any of the run's threads; all under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bVideo = false;
    bool m_bAudio = false;
    bool m_bVideoLeft = false;
    bool m_bAudioLeft = false;
    bool m_bStop = false;
    bool m_bPaused = false;
    std::optional<int64_t> m_seekTargetUs;
    std::optional<int> m_audioSwitch;
    uint32_t m_serial = 0;
    int m_seeksDone = 0;
    int m_seeksFailed = 0;
    CRunStatus m_status = CRunStatus::Done;
};
