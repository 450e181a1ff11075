#pragma once
// The packets of a copied picture on their way to a decoder that only
// shows them, handed over by a thread that must never wait for it. Put
// never blocks: once the handoff holds its fill, packets are dropped up to
// the next keyframe, and a keyframe that finds no room replaces everything
// still waiting. Take hands out the newest keyframe waiting, the packets
// before it dropped: a taker that has fallen behind skips whole GOPs. The
// end and an abort are states of the handoff, and Take says which; an
// abort wakes the taker at once.
#include "engine/ffmpeg_raii.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

class CGopHandoff {
public:
    enum class Taken { kPacket, kEnd, kAborted };

    // Holds at most maxPackets packets and maxBytes of their data (a
    // single packet of any size when nothing waits).
    CGopHandoff(size_t maxPackets, size_t maxBytes) : m_maxPackets(maxPackets), m_maxBytes(maxBytes) {}
    CGopHandoff(const CGopHandoff&) = delete;
    CGopHandoff& operator=(const CGopHandoff&) = delete;

    // The giver: queues a new reference to pkt, or drops it. Packets before
    // the first keyframe are dropped (nothing could decode them); one that
    // cannot be referenced is dropped with the rest of its GOP.
    void Put(const AVPacket* pkt);
    // The giver has no more: Take hands out the newest keyframe still
    // waiting, if any, then the end; the packets after that keyframe go.
    void End();
    // Every Take, waiting or later, returns kAborted; every Put drops its
    // packet; what waits goes.
    void Abort();

    // The taker: waits for a packet, the end or the abort. kPacket: pkt
    // holds the packet (the caller unrefs it); restart: packets were
    // dropped just before it, so it is a keyframe that the decoder starts
    // again from, and the taker is behind.
    Taken Take(AVPacket* pkt, bool& restart);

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
    bool m_bEnded = false;
    bool m_bAborted = false;
};
