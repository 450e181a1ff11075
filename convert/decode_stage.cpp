#include "convert/decode_stage.h"
#include "engine/media_engine.h"

CDecodeStage::CDecodeStage(CMediaEngine& engine, CFrameQueue& queue, bool video, bool audio)
    : m_e(engine), m_queue(queue), m_bVideo(video), m_bAudio(audio), m_pFrame(av_frame_alloc())
{
    m_thread = std::thread([this] { Loop(); });
}

void CDecodeStage::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CDecodeStage::Loop()
{
    CDecodedItem end;
    PacketPtr pkt(av_packet_alloc());
    if (!pkt || !m_pFrame) {
        end.status = -1;
        m_queue.Put(std::move(end));
        return;
    }
    for (;;) {
        if (!ReadFlag(m_e.m_csConvert, m_e.m_bConverting))
            break;
        const int read = m_e.ReadInputPacket(pkt.get());
        // A read cut short by a stop is the stop, not a damaged input.
        if (read < 0 && !ReadFlag(m_e.m_csConvert, m_e.m_bConverting))
            break;
        if (read <= 0) {
            end.endOfInput = read == 0;
            end.status = read == 0 ? 0 : -1;
            break;
        }
        int status = 0;
        if (m_bVideo && pkt->stream_index == m_e.m_videoStream)
            status = VideoPacket(pkt.get());
        else if (m_bAudio && pkt->stream_index == m_e.m_audioStream)
            status = AudioPacket(pkt.get());
        av_packet_unref(pkt.get());
        if (m_bAborted)
            return;
        if (status != 0) {
            end.status = status;
            break;
        }
    }
    // What the decoders still hold belongs to the file.
    if (end.endOfInput) {
        if (m_bVideo)
            end.status = VideoPacket(nullptr);
        if (end.status == 0 && m_bAudio && !m_bAborted)
            end.status = AudioPacket(nullptr);
        if (m_bAborted)
            return;
    }
    m_queue.Put(std::move(end));
}

// A packet the decoder refuses is damaged: it is skipped, and the frames the
// decoder still gives are taken. A frame it cannot make is skipped too.
int CDecodeStage::VideoPacket(const AVPacket* pkt)
{
    AVCodecContext* dec = m_e.m_pVideoDecCtx.get();
    const int sent = avcodec_send_packet(dec, pkt);
    if (sent < 0 && !(sent == AVERROR_EOF && !pkt))
        return 0;
    const AVRational tb = m_e.m_pInFmtCtx->streams[m_e.m_videoStream]->time_base;
    for (;;) {
        const int got = avcodec_receive_frame(dec, m_pFrame.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return 0;
        if (got < 0)
            return 0;
        const AVFrame* f = m_pFrame.get();
        if (f->width <= 0 || f->height <= 0 || f->format < 0 || !f->data[0]) {
            av_frame_unref(m_pFrame.get());
            continue;
        }
        // A stream without timestamps (raw elementary stream) is timed by
        // its frame rate from the input's start.
        const int64_t pts = f->best_effort_timestamp;
        int64_t ptsUs = pts == AV_NOPTS_VALUE ? m_e.m_nextPicturePts : av_rescale_q(pts, tb, AV_TIME_BASE_Q);
        if (ptsUs == AV_NOPTS_VALUE)
            ptsUs = m_e.InputStartUs();
        m_e.m_nextPicturePts = ptsUs + m_e.VideoFrameDurationUs();
        if (!Hand(CDecodedItem::kVideo, ptsUs))
            return 0;
    }
}

int CDecodeStage::AudioPacket(const AVPacket* pkt)
{
    AVCodecContext* dec = m_e.m_pAudioDecCtx.get();
    const int sent = avcodec_send_packet(dec, pkt);
    if (sent < 0 && !(sent == AVERROR_EOF && !pkt))
        return 0;
    const AVRational tb = m_e.m_pInFmtCtx->streams[m_e.m_audioStream]->time_base;
    for (;;) {
        const int got = avcodec_receive_frame(dec, m_pFrame.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return 0;
        if (got < 0)
            return 0;
        const AVFrame* f = m_pFrame.get();
        if (f->nb_samples <= 0 || f->sample_rate <= 0 || f->ch_layout.nb_channels <= 0 || f->format < 0) {
            av_frame_unref(m_pFrame.get());
            continue;
        }
        // Audio without timestamps follows on from what came before.
        const int64_t pts = f->best_effort_timestamp;
        int64_t ptsUs = pts == AV_NOPTS_VALUE ? m_e.m_nextAudioPts : av_rescale_q(pts, tb, AV_TIME_BASE_Q);
        if (ptsUs == AV_NOPTS_VALUE)
            ptsUs = m_e.InputStartUs();
        m_e.m_nextAudioPts = ptsUs + av_rescale(f->nb_samples, AV_TIME_BASE, f->sample_rate);
        if (!Hand(CDecodedItem::kAudio, ptsUs))
            return 0;
    }
}

// Hands the decoded frame over by reference; false (and m_bAborted) when
// the encoding side has gone.
bool CDecodeStage::Hand(CDecodedItem::Kind kind, int64_t ptsUs)
{
    CDecodedItem item;
    item.kind = kind;
    item.ptsUs = ptsUs;
    item.frame.reset(av_frame_alloc());
    if (!item.frame) {
        av_frame_unref(m_pFrame.get());
        return true; // no memory for this one: it is skipped
    }
    av_frame_move_ref(item.frame.get(), m_pFrame.get());
    if (!m_queue.Put(std::move(item)))
        m_bAborted = true;
    return !m_bAborted;
}
