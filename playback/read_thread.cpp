// The reader thread: packets of the input into the two queues, the end
// markers after the last one, and the end of the run once every played
// stream has reached its end.
#include "engine/clocks.h"
#include "engine/io_interrupt.h"
#include "engine/media_engine.h"
#include "playback/playback.h"

namespace {
// Reads until the end of the input, a failure past which nothing can be
// read (InputFailed), or a stop.
CRunStatus ReadPackets(CMediaEngine& e, CPlayback& run, bool video, bool audio)
{
    PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return CRunStatus::StepFailed;
    for (;;) {
        if (!ReadFlag(run.m_csRead, run.m_bReading) || run.m_playRun.Stopping())
            return CRunStatus::Done;
        const int read = e.ReadInputPacket(pkt.get());
        if (read == 0)
            return CRunStatus::Done;
        // A read cut off by the stop is no failure.
        if (read < 0)
            return run.m_playRun.Stopping() || InputInterrupted(e) ? CRunStatus::Done : CRunStatus::InputFailed;
        CPacketQueue* queue = nullptr;
        if (video && pkt->stream_index == e.VideoStreamIndex())
            queue = &run.m_videoQueue;
        else if (audio && pkt->stream_index == e.AudioStreamIndex())
            queue = &run.m_audioQueue;
        // Put waits for room as long as the player needs; it returns 0 when
        // the run was stopped or that stream's player has ended early
        // (its packets are dropped from then on).
        const bool queued = queue && queue->Put(pkt.get());
        av_packet_unref(pkt.get());
        if (queue && !queued) {
            if (run.m_playRun.Stopping() || !queue->Aborted())
                return CRunStatus::Done;
            (queue == &run.m_videoQueue ? video : audio) = false;
        }
    }
}
} // namespace

int CMediaEngine::ReadThread(void* engineArg)
{
    auto* e = static_cast<CMediaEngine*>(engineArg);
    if (!e || !e->m_pPlayback)
        return static_cast<int>(CRunStatus::StepFailed);
    CPlayback& run = *e->m_pPlayback;
    // The run flags were raised by StartPlayback, before this thread existed.
    const bool video = run.m_playRun.PlaysVideo();
    const bool audio = run.m_playRun.PlaysAudio();
    if (video || audio)
        run.m_playRun.Fail(ReadPackets(*e, run, video, audio));
    // Whatever ended the reading, the players take it as the end of their
    // streams: what is queued still plays.
    run.m_videoQueue.PutEnd();
    run.m_audioQueue.PutEnd();
    run.m_playRun.WaitForEnd();

    // The run is over: the device is closed (its callback has returned for
    // good), the run's status and report are kept, then the run flags drop
    // and the run's one message goes out.
    run.CloseAudioDevice();
    const CRunStatus status = run.m_playRun.Status();
    e->m_playStatus = status;
    if (Failed(status))
        ReportPlayEnd(*e, status);
    WriteFlag(run.m_csPlay, run.m_bPlaying, false);
    WriteFlag(run.m_csRead, run.m_bReading, false);
    PostMessage(e->m_hNotifyWnd, WM_PLAY_FINISHED, run.m_playRunNumber);
    return static_cast<int>(status);
}
