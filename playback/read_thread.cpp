// The reader thread: packets of the input into the two queues.
#include "engine/clocks.h"
#include "engine/media_engine.h"

namespace {
int ReadPackets(CMediaEngine& e)
{
    PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return -1;
    for (;;) {
        if (!ReadFlag(e.m_csRead, e.m_bReading))
            return 0;
        AVFormatContext* input = e.m_pInFmtCtx.get();
        if (!input)
            return -1;
        const int read = av_read_frame(input, pkt.get());
        if (read < 0)
            return read == AVERROR_EOF || (input->pb && input->pb->eof_reached) ? 0 : -1;
        CPacketQueue* queue = nullptr;
        if (pkt->stream_index == e.m_videoStream)
            queue = &e.m_videoQueue;
        else if (pkt->stream_index == e.m_audioStream)
            queue = &e.m_audioQueue;
        if (!queue) {
            av_packet_unref(pkt.get());
            continue;
        }
        if (!queue->Put(pkt.get())) {
            av_packet_unref(pkt.get());
            return -1;
        }
    }
}
} // namespace

int CMediaEngine::ReadThread(void*)
{
    CMediaEngine* e = g_pEngine;
    if (!e)
        return -1;
    // The run flag was raised by StartPlayback, before this thread existed.
    const int status = ReadPackets(*e);
    WriteFlag(e->m_csRead, e->m_bReading, false);
    return status;
}
