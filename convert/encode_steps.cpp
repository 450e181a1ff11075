#include "convert/encode_steps.h"
#include "convert/conversion.h"
#include "convert/convert_context.h"

#include <algorithm>
#include <mutex>

namespace {
// Moves on how far the picture and sound written reach (a picture lasts a
// frame of its encoder's time base, a sound packet its duration).
void NotePictureOrSound(CConversion& c, const AVPacket* pkt, AVMediaType type, AVRational tb)
{
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts == AV_NOPTS_VALUE)
        return;
    int64_t endUs = av_rescale_q(ts, tb, AV_TIME_BASE_Q);
    if (type == AVMEDIA_TYPE_VIDEO && c.m_pVideoEncCtx)
        endUs += av_rescale_q(1, c.m_pVideoEncCtx->time_base, AV_TIME_BASE_Q);
    else
        endUs += av_rescale_q(std::max<int64_t>(pkt->duration, 0), tb, AV_TIME_BASE_Q);
    if (endUs > c.m_pictureSoundEndUs.load())
        c.m_pictureSoundEndUs = endUs;
}
} // namespace

CRunStatus WriteOutputPacket(CConvertContext& e, CConversion& c, AVPacket* pkt, int streamIndex, AVRational tb)
{
    const AVStream* st = c.m_pOutFmtCtx->streams[streamIndex];
    const AVRational streamTb = st->time_base;
    pkt->stream_index = streamIndex;
    av_packet_rescale_ts(pkt, tb, streamTb);
    std::lock_guard<std::mutex> lock(c.m_muxMutex);
    // A packet the muxer refuses is no progress: the run's report says
    // where the file ended, not where the refused packet lay.
    const int64_t reachedUs = e.Record().outputPosUs.load();
    NoteOutputPacket(e.Record(), pkt, streamTb);
    const AVMediaType type = st->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)
        NotePictureOrSound(c, pkt, type, streamTb);
    const int64_t startUs = pkt->pts != AV_NOPTS_VALUE ? av_rescale_q(pkt->pts, streamTb, AV_TIME_BASE_Q) : INT64_MAX;
    const int64_t endUs = pkt->pts != AV_NOPTS_VALUE
                              ? av_rescale_q(pkt->pts + std::max<int64_t>(pkt->duration, 0), streamTb, AV_TIME_BASE_Q)
                              : INT64_MIN;
    // The muxer takes the packet's reference, also when it fails.
    if (av_interleaved_write_frame(c.m_pOutFmtCtx.get(), pkt) < 0) {
        e.Record().outputPosUs = reachedUs;
        return CRunStatus::WriteFailed;
    }
    ++c.m_outPacketsWritten;
    if (type == AVMEDIA_TYPE_VIDEO) {
        ++c.m_videoPacketsWritten;
    } else if (type == AVMEDIA_TYPE_AUDIO) {
        c.m_audioStartUs = std::min(c.m_audioStartUs, startUs);
        c.m_audioEndUs = std::max(c.m_audioEndUs, endUs);
    }
    return CRunStatus::Done;
}

CRunStatus WriteSubtitlePacket(CConvertContext& e, CConversion& c, AVPacket* pkt, int streamIndex, AVRational tb)
{
    if (WriteOutputPacket(e, c, pkt, streamIndex, tb) != CRunStatus::WriteFailed)
        return CRunStatus::Done;
    // A refusal of the cue itself leaves the file as it was; a write that
    // failed (the disk) is the run's end.
    const AVIOContext* io = c.m_pOutFmtCtx->pb;
    if (io && io->error < 0)
        return CRunStatus::WriteFailed;
    ++c.m_subtitleCuesLeftOut;
    return CRunStatus::Done;
}

namespace {
// Sends frame (null: end of stream) and writes every packet the encoder
// gives back, in order, until deadlineUs.
CRunStatus SendAndWrite(CConvertContext& e, CConversion& c, AVCodecContext* ctx, int streamIndex, const AVFrame* frame,
                        int64_t deadlineUs = INT64_MAX)
{
    return SendAndReceive(ctx, frame, c.m_pOutPacket.get(), [&](AVPacket* out) {
        return WriteOutputPacket(e, c, out, streamIndex, ctx->time_base);
    }, deadlineUs);
}
} // namespace

CRunStatus WriteVideoPacket(CConvertContext& e, CConversion& c, AVPacket* pkt)
{
    return WriteOutputPacket(e, c, pkt, c.m_outVideoStream, pkt->time_base);
}

CRunStatus EncodeVideoFrame(CConvertContext& e, CConversion& c, const AVFrame* picture)
{
    if (!c.m_pVideoEncCtx)
        return CRunStatus::Done;
    return SendAndWrite(e, c, c.m_pVideoEncCtx.get(), c.m_outVideoStream, picture);
}

CRunStatus DrainVideoEncoderUntil(CConvertContext& e, CConversion& c, int64_t deadlineUs)
{
    if (!c.m_pVideoEncCtx)
        return CRunStatus::Done;
    return SendAndWrite(e, c, c.m_pVideoEncCtx.get(), c.m_outVideoStream, nullptr, deadlineUs);
}
