#include "engine/packet_queue.h"

#include <chrono>
#include <mutex>

int CPacketQueue::Put(AVPacket* pkt)
{
    if (!pkt)
        return 0;
    // The queued copy must not point into the demuxer's buffers.
    if (av_packet_make_refcounted(pkt) < 0)
        return 0;
    PacketPtr node(av_packet_alloc());
    if (!node)
        return 0;
    std::unique_lock<CCriticalSection> lock(m_cs);
    m_notFull.wait(lock, [this] {
        return m_bAborted || m_bEnded || static_cast<int>(m_packets.size()) < m_maxCount;
    });
    if (m_bAborted || m_bEnded)
        return 0;
    av_packet_move_ref(node.get(), pkt);
    m_packets.push_back(std::move(node));
    m_notEmpty.notify_all();
    return 1;
}

void CPacketQueue::PutEnd()
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    m_bEnded = true;
    m_notEmpty.notify_all();
    m_notFull.notify_all();
}

int CPacketQueue::TakeLocked(AVPacket* pkt)
{
    if (m_bAborted)
        return kAborted;
    if (m_packets.empty())
        return m_bEnded ? kEnd : kEmpty;
    PacketPtr head = std::move(m_packets.front());
    m_packets.pop_front();
    av_packet_move_ref(pkt, head.get());
    m_notFull.notify_all();
    return kPacket;
}

int CPacketQueue::Get(AVPacket* pkt)
{
    if (!pkt)
        return kAborted;
    std::unique_lock<CCriticalSection> lock(m_cs);
    m_notEmpty.wait(lock, [this] { return m_bAborted || m_bEnded || !m_packets.empty(); });
    return TakeLocked(pkt);
}

int CPacketQueue::Get(AVPacket* pkt, unsigned timeoutMs)
{
    if (!pkt)
        return kAborted;
    std::unique_lock<CCriticalSection> lock(m_cs);
    m_notEmpty.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [this] { return m_bAborted || m_bEnded || !m_packets.empty(); });
    return TakeLocked(pkt);
}

int CPacketQueue::TryGet(AVPacket* pkt)
{
    if (!pkt)
        return kAborted;
    std::lock_guard<CCriticalSection> lock(m_cs);
    return TakeLocked(pkt);
}

void CPacketQueue::Abort()
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    m_bAborted = true;
    m_packets.clear();
    m_notEmpty.notify_all();
    m_notFull.notify_all();
}

void CPacketQueue::Reset()
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    m_packets.clear();
    m_bEnded = false;
    m_bAborted = false;
    m_notFull.notify_all();
}

void CPacketQueue::Flush()
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    m_packets.clear();
    m_notFull.notify_all();
}

int CPacketQueue::Count()
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    return static_cast<int>(m_packets.size());
}

bool CPacketQueue::Ended()
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    return m_bEnded;
}

bool CPacketQueue::Aborted()
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    return m_bAborted;
}
