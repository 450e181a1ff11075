// Starting and stopping play mode.
#include "engine/clocks.h"
#include "engine/media_engine.h"
#include "playback/audio_format_table.h"

namespace {
constexpr Uint16 kDeviceSamples = 1024;
}

void CMediaEngine::CloseAudioDevice()
{
    std::lock_guard<CCriticalSection> lock(m_csAudioDevice);
    if (m_audioDevice != 0) {
        SDL_CloseAudioDevice(m_audioDevice);
        m_audioDevice = 0;
    }
}

void CMediaEngine::CloseAudioDeviceOf(uint32_t opening)
{
    std::lock_guard<CCriticalSection> lock(m_csAudioDevice);
    if (m_audioDevice != 0 && m_audioOpening == opening) {
        SDL_CloseAudioDevice(m_audioDevice);
        m_audioDevice = 0;
    }
}

bool CMediaEngine::OpenAudioDevice()
{
    m_wantedSpec = SDL_AudioSpec{};
    m_wantedSpec.freq = m_audioOutRate;
    m_wantedSpec.format = LookupAudioFormat(m_audioOutFmt);
    m_wantedSpec.channels = static_cast<Uint8>(m_audioOutChannels);
    m_wantedSpec.silence = 0;
    m_wantedSpec.samples = kDeviceSamples;
    m_wantedSpec.callback = AudioCallback;
    m_wantedSpec.userdata = nullptr;
    // No changes allowed: SDL converts what we deliver to what the
    // hardware takes, so the callback hands out decoded PCM unchanged.
    std::lock_guard<CCriticalSection> lock(m_csAudioDevice);
    m_audioDevice = SDL_OpenAudioDevice(nullptr, 0, &m_wantedSpec, &m_obtainedSpec, 0);
    if (m_audioDevice == 0)
        return false;
    ++m_audioOpening;
    SDL_PauseAudioDevice(m_audioDevice, 0);
    return true;
}

int CMediaEngine::StartPlayback()
{
    // The input has one reader at a time: never play while converting.
    if (!m_pInFmtCtx || ReadFlag(m_csConvert, m_bConverting))
        return 0;
    if (m_pVideoDecCtx && (!m_pDecFrame || !m_srcPicture.HasBuffer()))
        return 0;
    // A video thread that ended by itself may still be clearing the
    // reader's handle: look at the reader only once it is waited for.
    if (m_pVideoThread || m_pReadThread)
        StopPlayback();

    m_videoQueue.Flush();
    m_audioQueue.Flush();
    if (!RewindInput())
        return 0;
    m_bAudioDrained = false;
    m_bAudioFinished = false;
    m_presentedPictures = 0;
    g_videoClockMs = 0.0;
    g_audioClockMs = 0.0;
    if (!m_pAudioPacket)
        m_pAudioPacket.reset(av_packet_alloc());

    // The flags go up before the threads exist, so a stop that comes at
    // once is never lost. The video thread runs only with a video decoder.
    const bool withVideo = m_pVideoDecoder && m_wnd && m_wnd->NativeHandle();
    WriteFlag(m_csRead, m_bReading, true);
    WriteFlag(m_csPlay, m_bPlaying, withVideo);
    if (!m_pReadThread.Start(ReadThread, "reader")) {
        WriteFlag(m_csRead, m_bReading, false);
        WriteFlag(m_csPlay, m_bPlaying, false);
        return 0;
    }
    if (!m_pVideoThread.Start(VideoThread, "video")) {
        WriteFlag(m_csPlay, m_bPlaying, false);
        WriteFlag(m_csRead, m_bReading, false);
        m_pReadThread.Wait();
        return 0;
    }
    if (!m_pAudioDecCtx)
        return 1;
    if (!m_pAudioPacket || !OpenAudioDevice()) {
        WriteFlag(m_csPlay, m_bPlaying, false);
        m_pVideoThread.Wait();
        if (m_pReadThread) {
            WriteFlag(m_csRead, m_bReading, false);
            m_pReadThread.Wait();
        }
        return 0;
    }
    return 1;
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
