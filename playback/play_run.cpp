#include "playback/play_run.h"

void CPlayRun::Begin(bool video, bool audio)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bVideo = video;
    m_bAudio = audio;
    m_bVideoLeft = video;
    m_bAudioLeft = audio;
    m_bStop = false;
    m_status = CRunStatus::Done;
}

bool CPlayRun::PlaysVideo()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bVideo;
}

bool CPlayRun::PlaysAudio()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bAudio;
}

void CPlayRun::VideoEnded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bVideoLeft = false;
    m_cond.notify_all();
}

void CPlayRun::AudioEnded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bAudioLeft = false;
    m_cond.notify_all();
}

void CPlayRun::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
    m_cond.notify_all();
}

bool CPlayRun::Stopping()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bStop;
}

void CPlayRun::Fail(CRunStatus status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    KeepFirst(m_status, status);
}

CRunStatus CPlayRun::Status() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

bool CPlayRun::WaitForEnd()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_bStop || (!m_bVideoLeft && !m_bAudioLeft); });
    return !m_bStop;
}

bool CPlayRun::Sleep(int64_t us)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait_for(lock, std::chrono::microseconds(us), [this] { return m_bStop; });
    return !m_bStop;
}
