// Pausing the play run and moving it to another position.
#include "playback/playback.h"

#include <algorithm>

bool CPlayback::Pause(bool paused)
{
    if (!Running())
        return false;
    // After picture steps the sound and the clock stand where the pause
    // left them: the run goes on from the picture on screen. Steps not yet
    // taken are dropped.
    if (!paused) {
        m_playRun.ClearSteps();
        if (m_bStepped)
            Seek(m_input.InputStartUs() + m_record.playPosUs.load());
        m_bStepped = false;
    }
    // The clock first: nothing reads a moving clock while the run is paused.
    if (paused)
        m_playClock.Pause(true);
    m_playRun.Pause(paused);
    if (!paused)
        m_playClock.Pause(false);
    // A reader waiting for room in the audio queue looks again: while
    // paused, the pictures of steps still need reading.
    m_audioQueue.WakeProducer();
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
    CSeekRequest request{std::max(targetUs, m_input.InputStartUs())};
    if (m_input.InputEndUs() != AV_NOPTS_VALUE)
        request.targetUs = std::min(request.targetUs, m_input.InputEndUs());
    // A part plays from In to Out only: a seek to In or before it shows the
    // picture shown at In, as the run's start does; one to Out or past it
    // ends the part there, as a seek past the end ends the file.
    if (m_range.inUs != AV_NOPTS_VALUE && request.targetUs <= m_range.inUs)
        request = CSeekRequest{m_range.inUs, CLanding::AtOrBefore};
    if (m_range.outUs != AV_NOPTS_VALUE && request.targetUs > m_range.outUs)
        request.targetUs = m_range.outUs;
    m_playRun.RequestSeek(request);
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

// The video thread takes the steps one at a time, each from the picture
// the one before landed on: forward shows the picture it holds next, back
// seeks for the last picture before the one on screen.
bool CPlayback::StepPicture(bool forward)
{
    if (!Paused() || !m_playRun.PlaysVideo())
        return false;
    m_playRun.QueueStep(forward);
    m_bStepped = true;
    return true;
}

int CPlayback::SeeksDone()
{
    return m_playRun.SeeksDone();
}

int CPlayback::SeeksFailed()
{
    return m_playRun.SeeksFailed();
}
