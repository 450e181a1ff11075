#include "playback/play_run.h"

void CPlayRun::Begin(bool video, bool audio)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bVideo = video;
    m_bAudio = audio;
    m_bVideoLeft = video;
    m_bAudioLeft = audio;
    m_bStop = false;
    m_bPaused = false;
    m_seekRequest.reset();
    m_bSeeking = false;
    m_lastRequest = CSeekRequest{};
    m_steps.clear();
    m_bVideoPassedOut = false;
    m_bAudioPassedOut = false;
    m_audioSwitch.reset();
    m_serial = 0;
    m_seeksDone = 0;
    m_seeksFailed = 0;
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

void CPlayRun::VideoEnded(uint32_t serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (serial != m_serial)
        return;
    m_bVideoLeft = false;
    m_cond.notify_all();
}

void CPlayRun::AudioEnded(uint32_t serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (serial != m_serial)
        return;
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

CPlayRun::EndWait CPlayRun::WaitForEndOrSeek()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_bStop || (!m_bVideoLeft && !m_bAudioLeft) || m_seekRequest; });
    if (m_bStop)
        return EndWait::Stopped;
    // Once every stream has ended the run is over: a seek comes too late.
    if (!m_bVideoLeft && !m_bAudioLeft)
        return EndWait::Ended;
    return EndWait::Seek;
}

bool CPlayRun::Sleep(int64_t us)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait_for(lock, std::chrono::microseconds(us), [this] { return m_bStop; });
    return !m_bStop;
}

void CPlayRun::Pause(bool paused)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bPaused = paused;
    m_cond.notify_all();
}

bool CPlayRun::Paused()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bPaused;
}

bool CPlayRun::WaitWhilePaused(uint32_t serial, bool steps)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [&] {
        return m_bStop || !m_bPaused || m_serial != serial ||
               (steps && !m_steps.empty() && !m_seekRequest && !m_bSeeking);
    });
    return !m_bStop;
}

void CPlayRun::QueueStep(bool forward)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_steps.push_back(forward);
    m_cond.notify_all();
}

std::optional<bool> CPlayRun::TakeStep(uint32_t serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_steps.empty() || m_seekRequest || m_bSeeking || m_serial != serial)
        return std::nullopt;
    const bool forward = m_steps.front();
    m_steps.pop_front();
    return forward;
}

void CPlayRun::ClearSteps()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_steps.clear();
}

void CPlayRun::PassedOut(bool video, uint32_t serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (serial != m_serial)
        return;
    (video ? m_bVideoPassedOut : m_bAudioPassedOut) = true;
}

bool CPlayRun::AllPassedOut()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A stream that has ended early for good needs nothing more either.
    const bool video = !m_bVideo || m_bVideoPassedOut || !m_bVideoLeft;
    const bool audio = !m_bAudio || m_bAudioPassedOut || !m_bAudioLeft;
    return (m_bVideoPassedOut || m_bAudioPassedOut) && video && audio;
}

void CPlayRun::RequestSeek(const CSeekRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seekRequest = request;
    m_cond.notify_all();
}

bool CPlayRun::RequestSeekAfter(uint32_t serial, const CSeekRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_seekRequest || m_bSeeking || m_serial != serial)
        return false;
    m_seekRequest = request;
    m_cond.notify_all();
    return true;
}

void CPlayRun::RequestAudioSwitch(int stream)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_audioSwitch = stream;
}

std::optional<int> CPlayRun::TakeAudioSwitch()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::optional<int> stream = m_audioSwitch;
    m_audioSwitch.reset();
    return stream;
}

bool CPlayRun::SeekPending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seekRequest.has_value();
}

std::optional<int64_t> CPlayRun::PendingSeek()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_seekRequest)
        return std::nullopt;
    return m_seekRequest->targetUs;
}

std::optional<CSeekRequest> CPlayRun::TakeSeek()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::optional<CSeekRequest> request = m_seekRequest;
    m_seekRequest.reset();
    if (request)
        m_bSeeking = true;
    return request;
}

uint32_t CPlayRun::BeginSeek(bool videoLive, bool audioLive, const CSeekRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_serial;
    ++m_seeksDone;
    m_bSeeking = false;
    m_lastRequest = request;
    m_bVideoPassedOut = false;
    m_bAudioPassedOut = false;
    if (m_bVideo && videoLive)
        m_bVideoLeft = true;
    if (m_bAudio && audioLive)
        m_bAudioLeft = true;
    // A waiter paused on a picture of before the seek lets it go.
    m_cond.notify_all();
    return m_serial;
}

CSeekRequest CPlayRun::RequestOf(uint32_t serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return serial == m_serial ? m_lastRequest : CSeekRequest{};
}

void CPlayRun::SeekFailed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_seeksFailed;
    m_bSeeking = false;
    // A step waiting for the seek goes from where the run still is.
    m_cond.notify_all();
}

uint32_t CPlayRun::Serial()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serial;
}

int CPlayRun::SeeksDone()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seeksDone;
}

int CPlayRun::SeeksFailed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seeksFailed;
}
