#include "convert/copied_track.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>

namespace {
// A GOP held longer than this (a stream with few keyframes) is taken as
// the part's first: the memory it would take is bounded.
constexpr size_t kMaxHeldBytes = 64u << 20;
} // namespace

int64_t CopyOriginUs(const AVFormatContext* input)
{
    return input && input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
}

void CCopiedTrack::Begin(const AVFormatContext* input, const CCutRange& cut)
{
    m_pIn = input->streams[m_inStream];
    m_timeBase = m_pIn->time_base;
    m_type = m_pIn->codecpar->codec_type;
    m_cut = cut;
    // A transport stream's clock may start again where two were joined.
    m_bSpliceable = input->iformat && (input->iformat->flags & AVFMT_TS_DISCONT);
    // A part's origin is In: what the copy takes from before it goes
    // before the origin.
    const int64_t originUs = cut.inUs != AV_NOPTS_VALUE ? cut.inUs : CopyOriginUs(input);
    m_origin = av_rescale_q(originUs, AV_TIME_BASE_Q, m_timeBase);
    m_bPastOut = false;
    AVCodecParameters* par = m_pIn->codecpar;
    m_pSound = par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0 ? par : nullptr;
    Restart();
}

void CCopiedTrack::Restart()
{
    if (m_pIn)
        m_times.emplace(m_pIn, m_bSpliceable);
    m_held.clear();
    m_heldBytes = 0;
    m_startUs = m_startPts = AV_NOPTS_VALUE;
    m_bWriting = false;
    m_bWantsEarlier = false;
    m_lastSoundEnd = AV_NOPTS_VALUE;
}

int64_t CCopiedTrack::ToUs(int64_t ts) const
{
    return ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(ts, m_timeBase, AV_TIME_BASE_Q);
}

CRunStatus CCopiedTrack::Packet(AVPacket* pkt, const Writer& write, bool mayMoveBack)
{
    if (!m_times) {
        av_packet_unref(pkt);
        return CRunStatus::StepFailed;
    }
    m_bWantsEarlier = false;
    const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    const int64_t ptsUs = ToUs(pkt->pts);
    const int64_t inUs = m_cut.inUs;
    if (!m_bWriting && inUs != AV_NOPTS_VALUE) {
        // Decoding times are known while held: a packet decoded after In
        // settles the start.
        if (key || !m_held.empty())
            m_times->Fill(pkt);
        if (key && ptsUs != AV_NOPTS_VALUE && ptsUs <= inUs) {
            // A later keyframe at or before In: the copy starts there.
            m_held.clear();
            m_heldBytes = 0;
            m_startUs = ptsUs;
            m_startPts = pkt->pts;
            return Hold(pkt) ? CRunStatus::Done : CRunStatus::StepFailed;
        }
        if (m_held.empty() && !key) {
            av_packet_unref(pkt);
            return CRunStatus::Done;
        }
        if (m_held.empty()) {
            // The first keyframe met comes after In.
            if (mayMoveBack) {
                m_bWantsEarlier = true;
                av_packet_unref(pkt);
                return CRunStatus::Done;
            }
            m_startUs = ptsUs;
            m_startPts = pkt->pts;
            m_bWriting = true;
            return Write(pkt, write, true);
        }
        // A keyframe after In, or a packet decoded after it: no keyframe
        // at or before In follows, the GOP held is the part's first.
        const int64_t dtsUs = ToUs(pkt->dts);
        if (!key && (dtsUs == AV_NOPTS_VALUE || dtsUs <= inUs) && m_heldBytes < kMaxHeldBytes)
            return Hold(pkt) ? CRunStatus::Done : CRunStatus::StepFailed;
        m_bWriting = true;
        if (const CRunStatus held = WriteHeld(write); Failed(held)) {
            av_packet_unref(pkt);
            return held;
        }
        return Write(pkt, write, true);
    }
    if (!m_bWriting) {
        if (!key) {
            av_packet_unref(pkt);
            return CRunStatus::Done;
        }
        m_startUs = ptsUs;
        m_startPts = pkt->pts;
        m_bWriting = true;
    }
    return Write(pkt, write);
}

bool CCopiedTrack::Hold(AVPacket* pkt)
{
    PacketPtr kept(av_packet_alloc());
    if (!kept) {
        av_packet_unref(pkt);
        return false;
    }
    av_packet_move_ref(kept.get(), pkt);
    m_heldBytes += static_cast<size_t>(std::max(kept->size, 0));
    m_held.push_back(std::move(kept));
    return true;
}

CRunStatus CCopiedTrack::WriteHeld(const Writer& write)
{
    CRunStatus status = CRunStatus::Done;
    for (PacketPtr& held : m_held) {
        if (Failed(status))
            break;
        status = Write(held.get(), write, true);
    }
    m_held.clear();
    m_heldBytes = 0;
    return status;
}

CRunStatus CCopiedTrack::Finish(const Writer& write)
{
    if (m_held.empty())
        return CRunStatus::Done;
    m_bWriting = true;
    return WriteHeld(write);
}

CRunStatus CCopiedTrack::Write(AVPacket* pkt, const Writer& write, bool filled)
{
    const int64_t ptsUs = ToUs(pkt->pts);
    // The first packet shown at or after Out ends the copy.
    if (!m_bPastOut && m_cut.outUs != AV_NOPTS_VALUE && ptsUs != AV_NOPTS_VALUE && ptsUs >= m_cut.outUs)
        m_bPastOut = true;
    // Pictures shown before the start keyframe yet sent after it refer to
    // what went before it.
    const bool leading = m_cut.inUs != AV_NOPTS_VALUE && !(pkt->flags & AV_PKT_FLAG_KEY) && m_startPts != AV_NOPTS_VALUE &&
                         pkt->pts != AV_NOPTS_VALUE && pkt->pts < m_startPts;
    if (m_bPastOut || leading) {
        av_packet_unref(pkt);
        return CRunStatus::Done;
    }
    if (!filled)
        m_times->Fill(pkt);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts -= m_origin;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts -= m_origin;
    pkt->pos = -1;
    if (m_pSound && pkt->dts != AV_NOPTS_VALUE && m_outTimeBase.num > 0 && m_outTimeBase.den > 0)
        return SoundPacket(pkt, write);
    return write(pkt, m_outStream, m_timeBase);
}

CRunStatus CCopiedTrack::SoundPacket(AVPacket* pkt, const Writer& write)
{
    // A packet's samples, from its size where the codec says, else the
    // stream's frame size.
    int samples = av_get_audio_frame_duration2(m_pSound, pkt->size);
    if (samples <= 0)
        samples = std::max(m_pSound->frame_size, 0);
    pkt->dts = av_rescale_delta(m_timeBase, pkt->dts, AVRational{1, m_pSound->sample_rate}, samples, &m_lastSoundEnd,
                                m_outTimeBase);
    pkt->pts = pkt->dts;
    pkt->duration = av_rescale_q(pkt->duration, m_timeBase, m_outTimeBase);
    return write(pkt, m_outStream, m_outTimeBase);
}
