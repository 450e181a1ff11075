#pragma once
#include "engine/ffmpeg_raii.h"
#include "platform/critical_section.h"
#include "platform/event.h"

#include <deque>

// Bounded blocking FIFO of compressed packets between one producer and one
// consumer. A producer waits at most 500 ms for room, a consumer at most
// 50 ms for a packet; a failed wait is an ordinary result.
class CPacketQueue {
public:
    static constexpr int kMaxCount = 100;
    static constexpr unsigned kPutWaitMs = 500;
    static constexpr unsigned kGetWaitMs = 50;

    CPacketQueue() = default;
    ~CPacketQueue() { Flush(); }
    CPacketQueue(const CPacketQueue&) = delete;
    CPacketQueue& operator=(const CPacketQueue&) = delete;

    // Queues the packet's contents: on 1 they have moved into the queue and
    // pkt is left blank; on 0 the caller still owns them.
    int Put(AVPacket* pkt);
    // Moves the oldest packet into pkt (1), or leaves pkt untouched (0).
    // The caller unrefs what it got.
    int Get(AVPacket* pkt);
    // Drops every queued packet; wakes nobody.
    void Flush();
    int Count();

private:
    std::deque<PacketPtr> m_packets;
    int m_maxCount = kMaxCount;
    CEvent m_notEmpty;
    CEvent m_notFull;
    CCriticalSection m_cs;
};
