// Starting and stopping play mode.
#include "engine/media_engine.h"

void CMediaEngine::CloseAudioDevice()
{
    std::lock_guard<CCriticalSection> lock(m_csAudioDevice);
    if (m_audioDevice != 0) {
        SDL_CloseAudioDevice(m_audioDevice);
        m_audioDevice = 0;
    }
}

int CMediaEngine::StopPlayback()
{
    CloseAudioDevice();
    if (m_pVideoThread) {
        WriteFlag(m_csPlay, m_bPlaying, false);
        m_pVideoThread.Wait();
    }
    if (m_pReadThread) {
        WriteFlag(m_csRead, m_bReading, false);
        m_pReadThread.Wait();
    }
    return 1;
}
