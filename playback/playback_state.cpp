// What the play run is at, for the dialog and for tests.
#include "playback/playback.h"

bool CPlayback::ThreadsRecorded() const
{
    return m_pReadThread || m_pVideoThread;
}

int CPlayback::QueuedPackets()
{
    return m_videoQueue.Count() + m_audioQueue.Count();
}
