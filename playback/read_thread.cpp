// The reader thread: packets of the input into the two queues, the end
// markers after the last one, and the end of the run once every played
// stream has reached its end.
#include "engine/clocks.h"
#include "engine/media_engine.h"

namespace {
// Reads until the end of the input, a failure past which nothing can be
// read, or a stop.
void ReadPackets(CMediaEngine& e, bool video, bool audio)
{
    PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return;
    for (;;) {
        if (!ReadFlag(e.m_csRead, e.m_bReading) || e.m_playRun.Stopping())
            return;
        if (e.ReadInputPacket(pkt.get()) <= 0)
            return;
        CPacketQueue* queue = nullptr;
        if (video && pkt->stream_index == e.m_videoStream)
            queue = &e.m_videoQueue;
        else if (audio && pkt->stream_index == e.m_audioStream)
            queue = &e.m_audioQueue;
        // Put waits for room as long as the player needs; it returns 0 when
        // the run was stopped or that stream's player has ended early
        // (its packets are dropped from then on).
        const bool queued = queue && queue->Put(pkt.get());
        av_packet_unref(pkt.get());
        if (queue && !queued) {
            if (e.m_playRun.Stopping() || !queue->Aborted())
                return;
            (queue == &e.m_videoQueue ? video : audio) = false;
        }
    }
}
} // namespace

int CMediaEngine::ReadThread(void* engineArg)
{
    auto* e = static_cast<CMediaEngine*>(engineArg);
    if (!e)
        return -1;
    // The run flags were raised by StartPlayback, before this thread existed.
    const bool video = e->m_playRun.PlaysVideo();
    const bool audio = e->m_playRun.PlaysAudio();
    if (video || audio)
        ReadPackets(*e, video, audio);
    // Whatever ended the reading, the players take it as the end of their
    // streams: what is queued still plays.
    e->m_videoQueue.PutEnd();
    e->m_audioQueue.PutEnd();
    const bool ended = e->m_playRun.WaitForEnd();

    // The run is over: the device is closed (its callback has returned for
    // good), then the run flags drop and the run's one message goes out.
    e->CloseAudioDevice();
    WriteFlag(e->m_csPlay, e->m_bPlaying, false);
    WriteFlag(e->m_csRead, e->m_bReading, false);
    PostMessage(e->m_hNotifyWnd, WM_PLAY_FINISHED, e->m_playRunNumber);
    return ended ? 0 : 1;
}
