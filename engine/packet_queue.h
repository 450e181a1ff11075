#pragma once
#include "engine/ffmpeg_raii.h"
#include "platform/critical_section.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>

// Where the packets after a flush mark start: the position the input was
// sought to (AV_TIME_BASE units of the input's timeline) and the number of
// that seek within the run.
struct CSeekMark {
    int64_t targetUs = 0;
    uint32_t serial = 0;
};

// Bounded blocking FIFO of compressed packets between one producer and one
// consumer. The end of the stream, a flush and an abort are states of the
// queue, not guesses from a time-out: Get returns a packet, the end (after
// the last packet), a flush mark or "aborted"; Abort wakes every waiter at
// once.
class CPacketQueue {
public:
    static constexpr int kMaxCount = 100;

    // What Get found.
    static constexpr int kPacket = 1;
    static constexpr int kEnd = 0;
    static constexpr int kAborted = -1;
    static constexpr int kEmpty = -2; // only from TryGet and the timed Get
    static constexpr int kFlush = 2;  // a flush mark: what came before it is gone

    CPacketQueue() = default;
    ~CPacketQueue() { Flush(); }
    CPacketQueue(const CPacketQueue&) = delete;
    CPacketQueue& operator=(const CPacketQueue&) = delete;

    // Queues the packet's contents, waiting for room as long as it takes:
    // on 1 they have moved into the queue and pkt is left blank; on 0 (the
    // queue was aborted or ended, or out of memory) the caller still owns
    // them. giveUp, looked at under the queue's lock whenever the producer
    // wakes, ends the wait for room with 0 too (WakeProducer wakes it).
    // room: the queue takes the packet while it holds fewer than this
    // (never fewer than kMaxCount; a producer with reason to go beyond that
    // bound gives more).
    int Put(AVPacket* pkt, const std::function<bool()>& giveUp = {}, int room = kMaxCount);
    // Wakes a producer waiting for room, so that it looks at its giveUp.
    void WakeProducer();
    // Marks the end of the stream: Get returns kEnd once the queued packets
    // are taken. Nothing can be put afterwards, but for a flush.
    void PutEnd();
    // Drops every queued packet and the end, and queues a flush mark that
    // Get hands out as kFlush: the stream goes on from mark. False (nothing
    // changes) after Abort.
    bool PutFlush(const CSeekMark& mark);
    // Moves the oldest packet into pkt (kPacket), or waits for one; kEnd
    // when the stream has ended and nothing is left, kFlush with the mark
    // in *mark (when given), kAborted after Abort (pkt untouched then). The
    // caller unrefs what it got.
    int Get(AVPacket* pkt, CSeekMark* mark = nullptr);
    // Like Get, without waiting: kEmpty when nothing is there yet.
    int TryGet(AVPacket* pkt, CSeekMark* mark = nullptr);
    // Like Get, waiting at most timeoutMs: kEmpty when nothing came.
    int Get(AVPacket* pkt, unsigned timeoutMs, CSeekMark* mark = nullptr);
    // For a consumer that has taken the end: waits for the next flush mark
    // (kFlush, *mark filled) or the abort (kAborted).
    int WaitForFlush(CSeekMark* mark);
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
    // A queued packet, or a flush mark (no packet).
    struct Item {
        PacketPtr packet;
        CSeekMark mark;
    };
    int TakeLocked(AVPacket* pkt, CSeekMark* mark);

    // All guarded by m_cs; the two conditions are waited on under it.
    // m_packets holds the packets and flush marks; m_packetCount counts the
    // packets only (the marks take no room).
    std::deque<Item> m_packets;
    int m_packetCount = 0;
    int m_maxCount = kMaxCount;
    bool m_bEnded = false;
    bool m_bAborted = false;
    std::condition_variable_any m_notEmpty;
    std::condition_variable_any m_notFull;
    CCriticalSection m_cs;
};
