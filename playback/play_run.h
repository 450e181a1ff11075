#pragma once
#include "engine/run_status.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// What one play run has reached: which of its streams have ended, whether
// it was asked to stop, and its first failure. The reader waits here for
// the run's end; a stop wakes every waiter.
class CPlayRun {
public:
    // A new run playing video and/or audio.
    void Begin(bool video, bool audio);
    bool PlaysVideo();
    bool PlaysAudio();
    void VideoEnded();
    void AudioEnded();
    void Stop();
    bool Stopping();
    // A thread of the run failed: the first failure is kept (Done changes
    // nothing).
    void Fail(CRunStatus status);
    CRunStatus Status() const;
    // Waits until every stream the run plays has ended (true) or a stop
    // came (false).
    bool WaitForEnd();
    // Sleeps up to us microseconds; false when a stop came.
    bool Sleep(int64_t us);

private:
    // Written by the video thread (VideoEnded), the audio callback
    // (AudioEnded), StartPlayback (Begin) and StopPlayback (Stop), failures
    // by any of the run's threads; all under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bVideo = false;
    bool m_bAudio = false;
    bool m_bVideoLeft = false;
    bool m_bAudioLeft = false;
    bool m_bStop = false;
    CRunStatus m_status = CRunStatus::Done;
};
