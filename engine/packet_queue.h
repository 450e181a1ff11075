#pragma once
#include "engine/ffmpeg_raii.h"
#include "platform/critical_section.h"

#include <condition_variable>
#include <deque>

// Bounded blocking FIFO of compressed packets between one producer and one
// consumer. The end of the stream and an abort are states of the queue, not
// guesses from a time-out: Get returns a packet, the end (after the last
// packet) or "aborted"; Abort wakes every waiter at once.
class CPacketQueue {
public:
    static constexpr int kMaxCount = 100;

    // What Get found.
    static constexpr int kPacket = 1;
    static constexpr int kEnd = 0;
    static constexpr int kAborted = -1;
    static constexpr int kEmpty = -2; // only from TryGet

    CPacketQueue() = default;
    ~CPacketQueue() { Flush(); }
    CPacketQueue(const CPacketQueue&) = delete;
    CPacketQueue& operator=(const CPacketQueue&) = delete;

    // Queues the packet's contents, waiting for room as long as it takes:
    // on 1 they have moved into the queue and pkt is left blank; on 0 (the
    // queue was aborted or ended, or out of memory) the caller still owns
    // them.
    int Put(AVPacket* pkt);
    // Marks the end of the stream: Get returns kEnd once the queued packets
    // are taken. Nothing can be put afterwards.
    void PutEnd();
    // Moves the oldest packet into pkt (kPacket), or waits for one; kEnd
    // when the stream has ended and nothing is left, kAborted after Abort
    // (pkt untouched then). The caller unrefs what it got.
    int Get(AVPacket* pkt);
    // Like Get, without waiting: kEmpty when nothing is there yet.
    int TryGet(AVPacket* pkt);
    // Like Get, waiting at most timeoutMs: kEmpty when nothing came.
    int Get(AVPacket* pkt, unsigned timeoutMs);
    // Makes every Put and Get, waiting or later, return at once; the queued
    // packets are dropped.
    void Abort();
    // Empties the queue and clears the end and abort states for a new run.
    void Reset();
    // Drops every queued packet; wakes a producer waiting for room.
    void Flush();
    int Count();
    bool Ended();
    bool Aborted();

private:
    int TakeLocked(AVPacket* pkt);

    // All guarded by m_cs; the two conditions are waited on under it.
    std::deque<PacketPtr> m_packets;
    int m_maxCount = kMaxCount;
    bool m_bEnded = false;
    bool m_bAborted = false;
    std::condition_variable_any m_notEmpty;
    std::condition_variable_any m_notFull;
    CCriticalSection m_cs;
};
