// Pausing the play run and moving it to another position.
#include "engine/media_engine.h"
#include "playback/playback.h"

#include <algorithm>

bool CMediaEngine::PausePlayback(bool paused)
{
    if (!Playing())
        return false;
    CPlayback& run = *m_pPlayback;
    // The clock first: nothing reads a moving clock while the run is paused.
    if (paused)
        run.m_playClock.Pause(true);
    run.m_playRun.Pause(paused);
    if (!paused)
        run.m_playClock.Pause(false);
    return true;
}

bool CMediaEngine::PlaybackPaused() const
{
    return Playing() && m_pPlayback->m_playRun.Paused();
}

bool CMediaEngine::SeekPlayback(int64_t targetUs)
{
    if (!Playing())
        return false;
    int64_t target = std::max(targetUs, InputStartUs());
    if (InputEndUs() != AV_NOPTS_VALUE)
        target = std::min(target, InputEndUs());
    CPlayback& run = *m_pPlayback;
    run.m_playRun.RequestSeek(target);
    // The reader may be waiting for room in a full queue: it looks again.
    run.m_videoQueue.WakeProducer();
    run.m_audioQueue.WakeProducer();
    return true;
}

bool CMediaEngine::SeekPlaybackBy(int64_t offsetUs)
{
    if (!Playing())
        return false;
    const std::optional<int64_t> pending = m_pPlayback->m_playRun.PendingSeek();
    const int64_t from = pending ? *pending : InputStartUs() + PlayPositionUs();
    return SeekPlayback(from + offsetUs);
}

int CMediaEngine::PlaySeeksDone() const
{
    return m_pPlayback ? m_pPlayback->m_playRun.SeeksDone() : 0;
}

int CMediaEngine::PlaySeeksFailed() const
{
    return m_pPlayback ? m_pPlayback->m_playRun.SeeksFailed() : 0;
}
