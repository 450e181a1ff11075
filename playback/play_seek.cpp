// Pausing the play run and moving it to another position.
#include "playback/playback.h"

#include <algorithm>

bool CPlayback::Pause(bool paused)
{
    if (!Running())
        return false;
    // The clock first: nothing reads a moving clock while the run is paused.
    if (paused)
        m_playClock.Pause(true);
    m_playRun.Pause(paused);
    if (!paused)
        m_playClock.Pause(false);
    return true;
}

bool CPlayback::Paused()
{
    return Running() && m_playRun.Paused();
}

bool CPlayback::Seek(int64_t targetUs)
{
    if (!Running())
        return false;
    int64_t target = std::max(targetUs, m_input.InputStartUs());
    if (m_input.InputEndUs() != AV_NOPTS_VALUE)
        target = std::min(target, m_input.InputEndUs());
    m_playRun.RequestSeek(target);
    // The reader may be waiting for room in a full queue: it looks again.
    m_videoQueue.WakeProducer();
    m_audioQueue.WakeProducer();
    return true;
}

bool CPlayback::SeekBy(int64_t offsetUs)
{
    if (!Running())
        return false;
    const std::optional<int64_t> pending = m_playRun.PendingSeek();
    const int64_t from = pending ? *pending : m_input.InputStartUs() + m_record.playPosUs.load();
    return Seek(from + offsetUs);
}

// A seek lands on the first picture from its target on: half a picture on
// from the one on screen is the next, a picture and a half back the one
// before it (at the stream's nominal rate).
bool CPlayback::StepPicture(bool forward)
{
    if (!Paused() || m_input.VideoStreamIndex() < 0)
        return false;
    const int64_t frameUs = m_input.VideoFrameDurationUs();
    return SeekBy(forward ? frameUs / 2 : -(frameUs * 3) / 2);
}

int CPlayback::SeeksDone()
{
    return m_playRun.SeeksDone();
}

int CPlayback::SeeksFailed()
{
    return m_playRun.SeeksFailed();
}
