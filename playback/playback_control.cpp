// Starting a play run: its clock, flags, audio device and threads.
#include "playback/playback.h"

CPlayControl::StartResult CPlayback::Start()
{
    if (!m_pAudioPacket)
        return StartResult::Refused;
    m_record.presentedPictures = 0;
    m_range = CCutRange::Of(m_input.Marks(), m_input.InputStartUs());
    // The clocks count on the input's own timeline, from its start.
    m_audioPosUs = m_input.InputStartUs();
    m_playClock.Start(m_input.InputStartUs());

    // The run's state is set before the threads exist, so that a stop that
    // comes at once is never lost. A run that plays no stream at all ends
    // at once, with its message.
    const bool withVideo = m_input.VideoDecoder() && m_input.VideoCodec() && m_area.VideoWindowHandle();
    const bool withAudio = m_input.AudioDecoder() != nullptr;
    m_playRun.Begin(withVideo, withAudio);
    WriteFlag(m_csRead, m_bReading, true);
    WriteFlag(m_csPlay, m_bPlaying, true);
    if (withAudio && !OpenAudioDevice())
        return StartResult::Refused;
    if (!m_pVideoThread.Start(VideoThread, "video", this) || !m_pReadThread.Start(ReadThread, "reader", this))
        return StartResult::Failed;
    return StartResult::Started;
}
