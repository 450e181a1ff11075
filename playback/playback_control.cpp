// Starting and stopping play mode.
#include "engine/io_interrupt.h"
#include "engine/media_engine.h"
#include "playback/audio_format_table.h"
#include "playback/audio_switch.h"
#include "playback/playback.h"

void CMediaEngine::CloseAudioDevice()
{
    if (m_pPlayback)
        m_pPlayback->CloseAudioDevice();
}

bool CMediaEngine::OpenAudioDevice()
{
    return m_pPlayback && m_pPlayback->OpenAudioDevice(LookupAudioFormat(AudioOutputFormat().format),
                                                       AudioOutputFormat().channels, AudioOutputFormat().rate,
                                                       AudioCallback, this);
}

int CMediaEngine::StartPlayback()
{
    // The input has one reader at a time: never play while converting.
    if (!InputFormat() || Converting())
        return 0;
    if (VideoDecoder() && (!HasDecodeFrame() || !m_input.SourcePicture().HasBuffer()))
        return 0;
    // The previous runs end completely first: a play run is stopped and
    // joined, a conversion that ended by itself is joined.
    StopPlayback();
    StopConversion();
    if (InputUsedUp()) {
        BeginReport(m_record);
        ReportFailure(m_record, CReason::StartInputUsedUp);
        return 0;
    }
    if (!RewindInput())
        return 0;
    // What FFmpeg says from here on belongs to this run's report.
    BeginReport(m_record);
    m_record.playStatus = CRunStatus::Done;
    m_pPlayback = MakePlayback(m_record.runNumber.load());
    CPlayback& run = *m_pPlayback;
    if (!run.m_pAudioPacket) {
        m_pPlayback.reset();
        return 0;
    }
    m_record.presentedPictures = 0;
    // The clocks count on the input's own timeline, from its start.
    run.m_audioPosUs = InputStartUs();
    run.m_playClock.Start(InputStartUs());

    // The run's state is set before the threads exist, so that a stop that
    // comes at once is never lost. A run that plays no stream at all ends
    // at once, with its message.
    const bool withVideo = VideoDecoder() && m_input.VideoCodec() && m_area.VideoWindowHandle();
    const bool withAudio = AudioDecoder() != nullptr;
    run.m_playRun.Begin(withVideo, withAudio);
    WriteFlag(run.m_csRead, run.m_bReading, true);
    WriteFlag(run.m_csPlay, run.m_bPlaying, true);
    if (withAudio && !OpenAudioDevice()) {
        m_pPlayback.reset();
        return 0;
    }
    if (!run.m_pVideoThread.Start(VideoThread, "video", this) || !run.m_pReadThread.Start(ReadThread, "reader", this)) {
        StopPlayback();
        return 0;
    }
    return 1;
}

int CMediaEngine::StopPlayback()
{
    if (!m_pPlayback)
        return 1;
    // Every waiter of the run wakes, and the reader in the input's I/O.
    BeginIoStop(m_record);
    m_pPlayback->Stop();
    // The device is closed: the input's own soundtrack is the engine's again.
    GiveBackInputAudio(*this, *m_pPlayback);
    CRunStatus status = m_record.playStatus.load();
    KeepFirst(status, m_pPlayback->Status());
    m_record.playStatus = status;
    m_pPlayback.reset();
    EndIoStop(m_record);
    return 1;
}

bool CMediaEngine::JoinEndedPlayback()
{
    if (Playing())
        return false;
    // The run has posted its end; what is left of it is joined here.
    StopPlayback();
    return true;
}
