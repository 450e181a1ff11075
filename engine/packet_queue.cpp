#include "engine/packet_queue.h"

#include <mutex>

int CPacketQueue::Put(AVPacket* pkt)
{
    if (!pkt)
        return 0;
    m_cs.Lock();
    if (static_cast<int>(m_packets.size()) >= m_maxCount) {
        // The reset happens under the lock, right after the full state was
        // seen, so only a Get that comes later can end the wait.
        m_notFull.Reset();
        m_cs.Unlock();
        if (!m_notFull.Wait(kPutWaitMs))
            return 0;
    } else {
        m_cs.Unlock();
    }

    // The queued copy must not point into the demuxer's buffers.
    if (av_packet_make_refcounted(pkt) < 0)
        return 0;
    PacketPtr node(av_packet_alloc());
    if (!node)
        return 0;
    av_packet_move_ref(node.get(), pkt);

    m_cs.Lock();
    m_packets.push_back(std::move(node));
    m_cs.Unlock();
    m_notEmpty.Set();
    return 1;
}

int CPacketQueue::Get(AVPacket* pkt)
{
    if (!pkt)
        return 0;
    m_cs.Lock();
    if (m_packets.empty()) {
        m_notEmpty.Reset();
        m_cs.Unlock();
        if (!m_notEmpty.Wait(kGetWaitMs))
            return 0;
    } else {
        m_cs.Unlock();
    }

    PacketPtr head;
    m_cs.Lock();
    if (m_packets.empty()) {
        // Another taker or a Flush emptied the queue after the wake-up.
        m_cs.Unlock();
        return 0;
    }
    head = std::move(m_packets.front());
    m_packets.pop_front();
    m_cs.Unlock();

    av_packet_move_ref(pkt, head.get());
    m_notFull.Set();
    return 1;
}

void CPacketQueue::Flush()
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    m_packets.clear();
}

int CPacketQueue::Count()
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    return static_cast<int>(m_packets.size());
}
