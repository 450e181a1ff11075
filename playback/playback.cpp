#include "playback/playback.h"

#include "playback/audio_format_table.h"
#include "playback/audio_switch.h"

namespace {
constexpr Uint16 kDeviceSamples = 1024;
}

std::unique_ptr<CPlayControl> MakePlayback(CMediaInput& input, CVideoArea& area, CRunRecord& record,
                                           uint32_t runNumber)
{
    return std::make_unique<CPlayback>(input, area, record, runNumber);
}

void CPlayback::Stop()
{
    Halt();
    // The device is closed: the input's own soundtrack is the input's again.
    GiveBackInputAudio(*this);
}

void CPlayback::Halt()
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

bool CPlayback::OpenAudioDevice()
{
    const CMediaInput::PcmFormat pcm = m_input.AudioOutputFormat();
    const SDL_AudioFormat format = LookupAudioFormat(pcm.format);
    const int channels = pcm.channels;
    const int rate = pcm.rate;
    m_wantedSpec = SDL_AudioSpec{};
    m_wantedSpec.freq = rate;
    m_wantedSpec.format = format;
    m_wantedSpec.channels = static_cast<Uint8>(channels);
    m_wantedSpec.silence = format == AUDIO_U8 ? 0x80 : 0;
    m_wantedSpec.samples = kDeviceSamples;
    m_wantedSpec.callback = AudioCallback;
    m_wantedSpec.userdata = this;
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
