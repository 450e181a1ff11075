// Starting and stopping play mode.
#include "engine/io_interrupt.h"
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

bool CMediaEngine::OpenAudioDevice()
{
    m_wantedSpec = SDL_AudioSpec{};
    m_wantedSpec.freq = m_audioOutRate;
    m_wantedSpec.format = LookupAudioFormat(m_audioOutFmt);
    m_wantedSpec.channels = static_cast<Uint8>(m_audioOutChannels);
    m_wantedSpec.silence = m_wantedSpec.format == AUDIO_U8 ? 0x80 : 0;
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

int CMediaEngine::StartPlayback()
{
    // The input has one reader at a time: never play while converting.
    if (!m_pInFmtCtx || ReadFlag(m_csConvert, m_bConverting))
        return 0;
    if (m_pVideoDecCtx && (!m_pDecFrame || !m_srcPicture.HasBuffer()))
        return 0;
    // The previous runs end completely first: a play run is stopped and
    // joined, a conversion that ended by itself is joined.
    StopPlayback();
    StopConversion();
    if (InputUsedUp()) {
        BeginReport(*this);
        ReportFailure(*this, CReason::StartInputUsedUp);
        return 0;
    }
    if (!RewindInput())
        return 0;
    m_playRunNumber = m_runNumber.load();

    m_videoQueue.Reset();
    m_audioQueue.Reset();
    m_bAudioDrained = false;
    m_bAudioFinished = false;
    m_bAudioEndReported = false;
    m_presentedPictures = 0;
    m_audioHandedBytes = 0;
    // The clocks count on the input's own timeline, from its start.
    m_audioPosUs = InputStartUs();
    m_playClock.Start(InputStartUs());
    if (!m_pAudioPacket)
        m_pAudioPacket.reset(av_packet_alloc());
    if (!m_pAudioPacket)
        return 0;

    // The run's state is set before the threads exist, so that a stop that
    // comes at once is never lost. A run that plays no stream at all ends
    // at once, with its message.
    const bool withVideo = m_pVideoDecCtx && m_pVideoDecoder && m_wnd && m_wnd->NativeHandle();
    const bool withAudio = m_pAudioDecCtx != nullptr;
    m_playRun.Begin(withVideo, withAudio);
    WriteFlag(m_csRead, m_bReading, true);
    WriteFlag(m_csPlay, m_bPlaying, true);
    if (withAudio && !OpenAudioDevice()) {
        WriteFlag(m_csRead, m_bReading, false);
        WriteFlag(m_csPlay, m_bPlaying, false);
        return 0;
    }
    if (!m_pVideoThread.Start(VideoThread, "video", this)) {
        StopPlayback();
        return 0;
    }
    if (!m_pReadThread.Start(ReadThread, "reader", this)) {
        StopPlayback();
        return 0;
    }
    return 1;
}

int CMediaEngine::StopPlayback()
{
    // Every waiter wakes: the reader in a full queue or at the run's end,
    // the video thread in its queue or its wait for the clock, the audio
    // callback in its queue, and the reader in the input's I/O.
    BeginIoStop(*this);
    m_playRun.Stop();
    m_videoQueue.Abort();
    m_audioQueue.Abort();
    CloseAudioDevice();
    if (m_pVideoThread)
        m_pVideoThread.Wait();
    // The reader posts the run's finished message as it ends.
    if (m_pReadThread)
        m_pReadThread.Wait();
    WriteFlag(m_csPlay, m_bPlaying, false);
    WriteFlag(m_csRead, m_bReading, false);
    EndIoStop(*this);
    return 1;
}
