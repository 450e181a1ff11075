// What the play run is at, for the dialog and for tests.
#include "engine/media_engine.h"
#include "playback/playback.h"

bool CMediaEngine::Playing() const
{
    return m_pPlayback && m_pPlayback->Running();
}

bool CMediaEngine::PlayThreadsRecorded() const
{
    return m_pPlayback && (m_pPlayback->m_pReadThread || m_pPlayback->m_pVideoThread);
}

bool CMediaEngine::AudioDeviceOpen() const
{
    return m_pPlayback && m_pPlayback->AudioDeviceOpen();
}

SDL_AudioSpec CMediaEngine::AudioDeviceSpec() const
{
    return m_pPlayback ? m_pPlayback->m_obtainedSpec : SDL_AudioSpec{};
}

long long CMediaEngine::AudioBytesHanded() const
{
    return m_pPlayback ? m_pPlayback->m_audioHandedBytes.load() : 0;
}

int CMediaEngine::QueuedPlayPackets() const
{
    return m_pPlayback ? m_pPlayback->m_videoQueue.Count() + m_pPlayback->m_audioQueue.Count() : 0;
}
