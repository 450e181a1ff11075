#pragma once
// The packets of a copied picture on their way to a decoder that only
// shows them, handed over by a thread that must never wait for it. Put
// never blocks: once the handoff holds its fill, packets are dropped up to
// the next keyframe, and a keyframe that finds no room replaces everything
// still waiting. Take hands out the newest keyframe waiting, the packets
// before it dropped: a taker that has fallen behind skips whole GOPs. The
// giver's end is an abort of the handoff (what waits goes; nothing is left
// to show once the copy is over), which wakes the taker at once.
#include "engine/ffmpeg_raii.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

class CGopHandoff {
public:
    // Holds at most maxPackets packets and maxBytes of their data (a
    // single packet of any size when nothing waits).
    CGopHandoff(size_t maxPackets, size_t maxBytes) : m_maxPackets(maxPackets), m_maxBytes(maxBytes) {}
    CGopHandoff(const CGopHandoff&) = delete;
    CGopHandoff& operator=(const CGopHandoff&) = delete;

    // The giver: queues a new reference to pkt, or drops it. Packets before
    // the first keyframe are dropped (nothing could decode them); one that
    // cannot be referenced is dropped with the rest of its GOP.
    void Put(const AVPacket* pkt);
    // Every Take, waiting or later, returns false; every Put drops its
    // packet; what waits goes.
    void Abort();

    // The taker: waits for a packet or the abort (false). pkt then holds
    // the packet (the caller unrefs it); restart: packets were dropped just
    // before it, so it is a keyframe that the decoder starts again from,
    // and the taker is behind.
    bool Take(AVPacket* pkt, bool& restart);

    // The taker, pacing itself: waits until the time or the abort (true),
    // and says whether a keyframe waits by then.
    bool WaitUntil(std::chrono::steady_clock::time_point until, bool& keyframeWaits);

private:
    // A packet waiting; afterGap: packets were dropped just before it.
    struct Waiting {
        PacketPtr packet;
        bool afterGap = false;
    };
    void PopFrontLocked();
    void DropWaitingLocked();

    const size_t m_maxPackets;
    const size_t m_maxBytes;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    // All guarded by m_mutex. m_keyframes counts the keyframes among
    // m_packets, m_bytes their data.
    std::deque<Waiting> m_packets;
    size_t m_bytes = 0;
    size_t m_keyframes = 0;
    // The giver drops packets until the next keyframe (from the start: none
    // came yet); packets were dropped after the last one queued.
    bool m_bSkipping = true;
    bool m_bDropped = false;
    bool m_bAborted = false;
};
