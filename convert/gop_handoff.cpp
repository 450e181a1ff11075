#include "convert/gop_handoff.h"

namespace {
bool IsKeyframe(const AVPacket* pkt)
{
    return (pkt->flags & AV_PKT_FLAG_KEY) != 0;
}
} // namespace

void CGopHandoff::PopFrontLocked()
{
    const AVPacket* front = m_packets.front().packet.get();
    m_bytes -= static_cast<size_t>(front->size);
    if (IsKeyframe(front))
        --m_keyframes;
    m_packets.pop_front();
}

void CGopHandoff::DropWaitingLocked()
{
    if (!m_packets.empty())
        m_bDropped = true;
    m_packets.clear();
    m_bytes = 0;
    m_keyframes = 0;
}

void CGopHandoff::Put(const AVPacket* pkt)
{
    const bool key = IsKeyframe(pkt);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bAborted || (!key && m_bSkipping))
        return;
    const auto size = static_cast<size_t>(pkt->size);
    const bool full = !m_packets.empty() && (m_packets.size() >= m_maxPackets || m_bytes + size > m_maxBytes);
    if (full && !key) {
        m_bSkipping = true;
        m_bDropped = true;
        return;
    }
    // What waits is older than this keyframe: the taker starts from it.
    if (full)
        DropWaitingLocked();
    Waiting item{PacketPtr(av_packet_alloc()), m_bDropped};
    if (!item.packet || av_packet_ref(item.packet.get(), pkt) < 0) {
        m_bSkipping = true;
        m_bDropped = true;
        return;
    }
    m_bSkipping = false;
    m_bDropped = false;
    m_bytes += static_cast<size_t>(item.packet->size);
    if (key)
        ++m_keyframes;
    m_packets.push_back(std::move(item));
    m_cond.notify_all();
}

void CGopHandoff::Abort()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bAborted = true;
    DropWaitingLocked();
    m_cond.notify_all();
}

bool CGopHandoff::Take(AVPacket* pkt, bool& restart)
{
    restart = false;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_bAborted || !m_packets.empty(); });
    if (m_bAborted)
        return false;
    // Behind by a GOP or more: on from the newest keyframe waiting.
    bool skipped = false;
    while (m_keyframes > 1 || (m_keyframes == 1 && !IsKeyframe(m_packets.front().packet.get()))) {
        PopFrontLocked();
        skipped = true;
    }
    Waiting& front = m_packets.front();
    restart = skipped || front.afterGap;
    m_bytes -= static_cast<size_t>(front.packet->size);
    if (IsKeyframe(front.packet.get()))
        --m_keyframes;
    av_packet_move_ref(pkt, front.packet.get());
    m_packets.pop_front();
    return true;
}

bool CGopHandoff::WaitUntil(std::chrono::steady_clock::time_point until, bool& keyframeWaits)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait_until(lock, until, [this] { return m_bAborted; });
    keyframeWaits = m_keyframes > 0;
    return m_bAborted;
}
