#include "playback/playback.h"

#include "engine/media_engine.h"

namespace {
constexpr Uint16 kDeviceSamples = 1024;
}

CPlaybackPtr MakePlayback(uint32_t runNumber)
{
    return CPlaybackPtr(std::make_unique<CPlayback>(runNumber).release());
}

void CPlaybackDeleter::operator()(CPlayback* run) const
{
    std::default_delete<CPlayback>{}(run);
}

void CPlayback::Stop()
{
    m_playRun.Stop();
    m_videoQueue.Abort();
    m_audioQueue.Abort();
    CloseAudioDevice();
    // The video thread's exit code is its status; it noted it in the run
    // before it ended, this keeps it should it not have.
    if (m_pVideoThread)
        m_playRun.Fail(static_cast<CRunStatus>(m_pVideoThread.Wait()));
    // The reader posts the run's finished message as it ends.
    m_pReadThread.Wait();
    WriteFlag(m_csPlay, m_bPlaying, false);
    WriteFlag(m_csRead, m_bReading, false);
}

bool CPlayback::OpenAudioDevice(SDL_AudioFormat format, int channels, int rate, SDL_AudioCallback callback,
                                void* userdata)
{
    m_wantedSpec = SDL_AudioSpec{};
    m_wantedSpec.freq = rate;
    m_wantedSpec.format = format;
    m_wantedSpec.channels = static_cast<Uint8>(channels);
    m_wantedSpec.silence = format == AUDIO_U8 ? 0x80 : 0;
    m_wantedSpec.samples = kDeviceSamples;
    m_wantedSpec.callback = callback;
    m_wantedSpec.userdata = userdata;
    // No changes allowed: SDL converts what we deliver to what the
    // hardware takes, so the callback hands out decoded PCM unchanged.
    std::lock_guard<CCriticalSection> lock(m_csAudioDevice);
    m_audioDevice = SDL_OpenAudioDevice(nullptr, 0, &m_wantedSpec, &m_obtainedSpec, 0);
    if (m_audioDevice == 0)
        return false;
    SDL_PauseAudioDevice(m_audioDevice, 0);
    return true;
}

void CPlayback::CloseAudioDevice()
{
    std::lock_guard<CCriticalSection> lock(m_csAudioDevice);
    if (m_audioDevice != 0) {
        SDL_CloseAudioDevice(m_audioDevice);
        m_audioDevice = 0;
    }
}

bool CPlayback::AudioDeviceOpen() const
{
    std::lock_guard<CCriticalSection> lock(m_csAudioDevice);
    return m_audioDevice != 0;
}

bool CPlayback::Running() const
{
    return ReadFlag(m_csRead, m_bReading) || ReadFlag(m_csPlay, m_bPlaying);
}

CRunStatus CPlayback::Status() const
{
    return m_playRun.Status();
}
