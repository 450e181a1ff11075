/*
 * Turns a subtitle stream's packets into timed cues and queues them until the film's progress
 * decides how long each may last. Open picks one of two paths by setting up an encoder or not, and
 * must succeed before Packet is called. Copy and Convert both shift times to the output's origin
 * and end in Hold, which trims against a known end and appends to m_held. Release drains that
 * queue from the front while the run goes on; Finish empties what remains. Both go through Write,
 * which makes the last cut and calls the caller's writer.
 */
#include "convert/subtitle_track.h"
#include "engine/decoder_open.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
// Room for one encoded cue (the command line's own size).
constexpr int kCueBytes = 1024 * 1024;
constexpr AVRational kMs{1, 1000};

struct SubtitleFreer {
    void operator()(AVSubtitle* s) const { avsubtitle_free(s); }
};
} // namespace

bool CSubtitleTrack::Open(const AVStream* in, AVFormatContext* oc, AVCodecID codec)
{
    m_in = in->index;
    m_inTb = in->time_base;
    const bool copy = codec == in->codecpar->codec_id;
    if (!copy) {
        // Converted: the input's decoder, and an encoder of the output's
        // text format set up from the decoder's styles (an ASS header).
        const AVCodec* encoder = avcodec_find_encoder(codec);
        // Opened before the encoder because the encoder's header is copied from the one this
        // decoder produces; a decoder without a header ends the attempt.
        m_pDecoder = OpenStreamDecoder(in, 1);
        if (!encoder || !m_pDecoder || !m_pDecoder->subtitle_header)
            return false;
        m_pEncoder.reset(avcodec_alloc_context3(encoder));
        if (!m_pEncoder)
            return false;
        m_pEncoder->time_base = AV_TIME_BASE_Q;
        // The encoder context gets its own copy rather than the decoder's pointer, and the extra
        // zeroed byte keeps the header text terminated.
        m_pEncoder->subtitle_header = static_cast<uint8_t*>(av_mallocz(m_pDecoder->subtitle_header_size + 1));
        if (!m_pEncoder->subtitle_header)
            return false;
        std::memcpy(m_pEncoder->subtitle_header, m_pDecoder->subtitle_header, m_pDecoder->subtitle_header_size);
        m_pEncoder->subtitle_header_size = m_pDecoder->subtitle_header_size;
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            m_pEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        m_pBuffer.reset(static_cast<uint8_t*>(av_malloc(kCueBytes)));
        if (!m_pBuffer || avcodec_open2(m_pEncoder.get(), encoder, nullptr) < 0)
            return false;
    }
    // Only now the stream: a track that cannot be made adds none.
    AVStream* out = avformat_new_stream(oc, nullptr);
    if (!out)
        return false;
    m_out = out->index;
    if (!copy) {
        out->time_base = m_pEncoder->time_base;
        return avcodec_parameters_from_context(out->codecpar, m_pEncoder.get()) >= 0;
    }
    if (avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
        return false;
    // The input container's tag means nothing to the output's.
    out->codecpar->codec_tag = 0;
    out->time_base = in->time_base;
    return true;
}

CRunStatus CSubtitleTrack::Packet(const AVPacket* pkt, int64_t originUs, int64_t untilUs)
{
    return m_pEncoder ? Convert(pkt, originUs, untilUs) : Copy(pkt, originUs, untilUs);
}

CRunStatus CSubtitleTrack::Copy(const AVPacket* pkt, int64_t originUs, int64_t untilUs)
{
    const int64_t start = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (start == AV_NOPTS_VALUE)
        return CRunStatus::Done; // a cue without a time belongs nowhere
    // The origin is brought into the stream's own units, so the packet's times are only shifted,
    // not rescaled.
    const int64_t origin = av_rescale_q(originUs, AV_TIME_BASE_Q, m_inTb);
    const int64_t duration = std::max<int64_t>(pkt->duration, 0);
    int64_t from = start - origin;
    // A cue with no duration that starts exactly at the origin is kept, since its end of 0 alone
    // does not prove it is over.
    if (from + duration <= 0 && (duration > 0 || from < 0))
        return CRunStatus::Done;
    PacketPtr out(av_packet_clone(pkt));
    if (!out)
        return CRunStatus::StepFailed;
    // A cue that spans the origin shows from the output's start.
    out->duration = from < 0 ? duration + from : duration;
    // Clamped only after the duration is worked out, which needs the negative value: with from
    // -100 and duration 300, the cue becomes 0 with duration 200.
    from = std::max<int64_t>(from, 0);
    out->pts = out->dts = from;
    out->pos = -1;
    return Hold(std::move(out), m_inTb, untilUs);
}

CRunStatus CSubtitleTrack::Convert(const AVPacket* pkt, int64_t originUs, int64_t untilUs)
{
    AVSubtitle sub{};
    int got = 0;
    // The decoder only reads the packet, though its call takes it without const.
    if (avcodec_decode_subtitle2(m_pDecoder.get(), &sub, &got, const_cast<AVPacket*>(pkt)) < 0 || !got)
        return CRunStatus::Done;
    // The AVSubtitle itself is on the stack; the deleter frees only what the decoder allocated
    // inside it, on every return below.
    const std::unique_ptr<AVSubtitle, SubtitleFreer> owner(&sub);
    if (sub.num_rects == 0 || sub.pts == AV_NOPTS_VALUE)
        return CRunStatus::Done;
    // The cue's own span, on the output's timeline, from its first moment.
    int64_t startUs = sub.pts + av_rescale_q(sub.start_display_time, kMs, AV_TIME_BASE_Q) - originUs;
    // Widened before subtracting because both fields are unsigned 32-bit milliseconds.
    int64_t lengthUs = av_rescale_q(static_cast<int64_t>(sub.end_display_time) - sub.start_display_time, kMs,
                                    AV_TIME_BASE_Q);
    if (startUs + lengthUs <= 0)
        return CRunStatus::Done;
    // A cue starting at -400000 and lasting 1000000 is left with 600000 from time 0, so its end
    // does not move.
    if (startUs < 0) {
        lengthUs += startUs;
        startUs = 0;
    }
    sub.pts = startUs;
    // The encoder refuses a non-zero start offset, so the start is folded into pts and the end
    // becomes the plain length in milliseconds.
    sub.start_display_time = 0;
    sub.end_display_time = static_cast<uint32_t>(av_rescale_q(lengthUs, AV_TIME_BASE_Q, kMs));
    const int bytes = avcodec_encode_subtitle(m_pEncoder.get(), m_pBuffer.get(), kCueBytes, &sub);
    if (bytes < 0)
        return CRunStatus::EncoderFailed;
    if (bytes == 0)
        return CRunStatus::Done;
    PacketPtr out(av_packet_alloc());
    if (!out || av_new_packet(out.get(), bytes) < 0)
        return CRunStatus::StepFailed;
    // m_pBuffer is reused for the next cue, so the held packet needs its own bytes.
    std::memcpy(out->data, m_pBuffer.get(), static_cast<size_t>(bytes));
    // The text formats' packets carry no times of their own: the packet's
    // times are the cue's, and may still be cut.
    out->pts = out->dts = startUs;
    out->duration = lengthUs;
    out->flags |= AV_PKT_FLAG_KEY;
    return Hold(std::move(out), AV_TIME_BASE_Q, untilUs);
}

CRunStatus CSubtitleTrack::Hold(PacketPtr packet, AVRational tb, int64_t untilUs)
{
    const int64_t startUs = av_rescale_q(packet->pts, tb, AV_TIME_BASE_Q);
    int64_t endUs = av_rescale_q(packet->pts + packet->duration, tb, AV_TIME_BASE_Q);
    if (untilUs != AV_NOPTS_VALUE) {
        if (startUs >= untilUs)
            return CRunStatus::Done;
        if (endUs > untilUs) {
            // With an end at 10 s, a millisecond packet at 8000 lasting 4000 is cut to 2000. The
            // floor of 0 guards against rounding in a coarse time base.
            packet->duration = std::max<int64_t>(av_rescale_q(untilUs, AV_TIME_BASE_Q, tb) - packet->pts, 0);
            endUs = untilUs;
        }
    }
    m_held.push_back(Cue{std::move(packet), tb, startUs, endUs});
    return CRunStatus::Done;
}

CRunStatus CSubtitleTrack::Write(Cue& cue, int64_t endUs, const Writer& write)
{
    AVPacket* pkt = cue.packet.get();
    // Cuts only when the end falls inside the cue; Release passes the cue's own end to leave the
    // duration alone.
    if (cue.endUs > endUs && endUs > cue.startUs)
        pkt->duration = std::max<int64_t>(av_rescale_q(endUs, AV_TIME_BASE_Q, cue.tb) - pkt->pts, 0);
    return write(pkt, m_out, cue.tb);
}

CRunStatus CSubtitleTrack::Release(int64_t passedUs, int64_t statedEndUs, const Writer& write)
{
    // In order: a stream's packets go to the muxer by their times.
    while (!m_held.empty()) {
        const Cue& head = m_held.front();
        int64_t endUs = head.endUs;
        if (head.endUs > passedUs) {
            // AV_NOPTS_VALUE is the lowest 64-bit value, so while nothing has been written each
            // head gets here and waits. Otherwise a cue from 10 s to 60 s waits until the film
            // reaches 15 s.
            if (passedUs == AV_NOPTS_VALUE || head.startUs + kHoldUs > passedUs)
                break;
            const bool believable = statedEndUs != AV_NOPTS_VALUE && head.endUs < statedEndUs;
            // Only the front can leave, so a long head would block a shorter cue behind it that is
            // already over.
            const bool laterDue = std::any_of(m_held.begin() + 1, m_held.end(),
                                              [passedUs](const Cue& c) { return c.endUs <= passedUs; });
            if (!believable && !laterDue)
                break;
            if (!believable)
                endUs = passedUs;
        }
        // Taken off the queue before writing, so a failed write does not leave the cue to be sent
        // again; head is invalid from here on.
        Cue cue = std::move(m_held.front());
        m_held.pop_front();
        if (const CRunStatus status = Write(cue, endUs, write); Failed(status))
            return status;
    }
    return CRunStatus::Done;
}

CRunStatus CSubtitleTrack::Finish(int64_t endUs, const Writer& write, int& leftOut)
{
    CRunStatus status = CRunStatus::Done;
    // After a failed write the loop still runs to count the cues left out, but writes no more, and
    // the first failure is returned.
    for (Cue& cue : m_held) {
        if (cue.startUs >= endUs) {
            ++leftOut;
            continue;
        }
        if (!Failed(status))
            status = Write(cue, endUs, write);
    }
    m_held.clear();
    return status;
}
