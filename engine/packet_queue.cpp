/*
 * Passes packets and flush marks from a producer to a consumer through one deque, with all state
 * under one lock. Put sleeps while the queue is full; the blocking reads sleep until there is
 * something to report, then share TakeLocked, which turns the state into a result code. Abort
 * overrides everything else and lasts until Reset, while the end gives way to a flush too.
 */
#include "engine/packet_queue.h"

#include <algorithm>
#include <chrono>
#include <mutex>

int CPacketQueue::Put(AVPacket* pkt, const std::function<bool()>& giveUp, int room)
{
    if (!pkt)
        return 0;
    // The queued copy must not point into the demuxer's buffers.
    if (av_packet_make_refcounted(pkt) < 0)
        return 0;
    // Allocated before the lock and before anything is moved, so a failure here leaves the
    // contents with the caller.
    PacketPtr node(av_packet_alloc());
    if (!node)
        return 0;
    std::unique_lock<CCriticalSection> lock(m_cs);
    bool gaveUp = false;
    // The predicate also runs before the first sleep, so gaveUp is always set afresh. With room 0
    // the bound is max(0, 100) = 100: at 99 queued the packet goes in, at 100 the producer sleeps.
    m_notFull.wait(lock, [&] {
        gaveUp = giveUp && giveUp();
        return gaveUp || m_bAborted || m_bEnded || m_packetCount < std::max(room, m_maxCount);
    });
    if (gaveUp || m_bAborted || m_bEnded)
        return 0;
    av_packet_move_ref(node.get(), pkt);
    m_packets.push_back(Item{std::move(node), {}});
    ++m_packetCount;
    m_notEmpty.notify_all();
    return 1;
}

void CPacketQueue::WakeProducer()
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    m_notFull.notify_all();
}

void CPacketQueue::PutEnd()
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    m_bEnded = true;
    m_notEmpty.notify_all();
    m_notFull.notify_all();
}

bool CPacketQueue::PutFlush(const CSeekMark& mark)
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    if (m_bAborted)
        return false;
    // Earlier marks not yet taken go as well, so the new mark is at the front and is read before
    // any packet put after it.
    m_packets.clear();
    m_packetCount = 0;
    m_bEnded = false;
    m_packets.push_back(Item{nullptr, mark});
    m_notEmpty.notify_all();
    m_notFull.notify_all();
    return true;
}

int CPacketQueue::TakeLocked(AVPacket* pkt, CSeekMark* mark)
{
    if (m_bAborted)
        return kAborted;
    if (m_packets.empty())
        return m_bEnded ? kEnd : kEmpty;
    Item head = std::move(m_packets.front());
    m_packets.pop_front();
    // A mark was never counted, so taking one neither lowers the count nor wakes the producer.
    if (!head.packet) {
        if (mark)
            *mark = head.mark;
        return kFlush;
    }
    --m_packetCount;
    av_packet_move_ref(pkt, head.packet.get());
    m_notFull.notify_all();
    return kPacket;
}

int CPacketQueue::Get(AVPacket* pkt, CSeekMark* mark)
{
    if (!pkt)
        return kAborted;
    std::unique_lock<CCriticalSection> lock(m_cs);
    m_notEmpty.wait(lock, [this] { return m_bAborted || m_bEnded || !m_packets.empty(); });
    return TakeLocked(pkt, mark);
}

int CPacketQueue::Get(AVPacket* pkt, unsigned timeoutMs, CSeekMark* mark)
{
    if (!pkt)
        return kAborted;
    std::unique_lock<CCriticalSection> lock(m_cs);
    // The wait's result is not needed: after a time-out TakeLocked finds the queue empty and
    // returns kEmpty.
    m_notEmpty.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [this] { return m_bAborted || m_bEnded || !m_packets.empty(); });
    return TakeLocked(pkt, mark);
}

int CPacketQueue::TryGet(AVPacket* pkt, CSeekMark* mark)
{
    if (!pkt)
        return kAborted;
    std::lock_guard<CCriticalSection> lock(m_cs);
    return TakeLocked(pkt, mark);
}

int CPacketQueue::WaitForFlush(CSeekMark* mark)
{
    std::unique_lock<CCriticalSection> lock(m_cs);
    // Only a flush puts anything into an ended queue, and it goes first.
    m_notEmpty.wait(lock, [this] { return m_bAborted || (!m_packets.empty() && !m_packets.front().packet); });
    if (m_bAborted)
        return kAborted;
    Item head = std::move(m_packets.front());
    m_packets.pop_front();
    if (mark)
        *mark = head.mark;
    return kFlush;
}

void CPacketQueue::Abort()
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    m_bAborted = true;
    m_packets.clear();
    m_packetCount = 0;
    m_notEmpty.notify_all();
    m_notFull.notify_all();
}

void CPacketQueue::Reset()
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    m_packets.clear();
    m_packetCount = 0;
    m_bEnded = false;
    m_bAborted = false;
    m_notFull.notify_all();
}

void CPacketQueue::Flush()
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    // Drops waiting flush marks too, but keeps the end and abort states: an ended queue still
    // gives kEnd.
    m_packets.clear();
    m_packetCount = 0;
    m_notFull.notify_all();
}

int CPacketQueue::Count()
{
    std::lock_guard<CCriticalSection> lock(m_cs);
    return m_packetCount;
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
