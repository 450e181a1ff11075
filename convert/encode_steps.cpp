#include "convert/encode_steps.h"
#include "convert/conversion.h"
#include "engine/media_engine.h"

#include <algorithm>
#include <mutex>

extern "C" {
#include <libavutil/audio_fifo.h>
}

namespace {
// Writes an encoder's packet (timestamps in tb) into the stream, rescaled
// to the stream's time base.
CRunStatus WritePacket(CMediaEngine& e, CConversion& c, AVPacket* pkt, int streamIndex, AVRational tb)
{
    const AVRational streamTb = c.m_pOutFmtCtx->streams[streamIndex]->time_base;
    pkt->stream_index = streamIndex;
    av_packet_rescale_ts(pkt, tb, streamTb);
    std::lock_guard<std::mutex> lock(c.m_muxMutex);
    NoteOutputPacket(e, pkt, streamTb);
    // The muxer takes the packet's reference, also when it fails.
    if (av_interleaved_write_frame(c.m_pOutFmtCtx.get(), pkt) < 0)
        return CRunStatus::WriteFailed;
    ++c.m_outPacketsWritten;
    return CRunStatus::Done;
}

// Sends frame (null: end of stream) and writes every packet the encoder
// gives back, in order, until deadlineUs.
CRunStatus SendAndWrite(CMediaEngine& e, CConversion& c, AVCodecContext* ctx, int streamIndex, const AVFrame* frame,
                        int64_t deadlineUs = INT64_MAX)
{
    const bool audio = ctx->codec_type == AVMEDIA_TYPE_AUDIO;
    AVPacket* pkt = audio ? c.m_pAudioOutPacket.get() : c.m_pOutPacket.get();
    return SendAndReceive(ctx, frame, pkt, [&](AVPacket* out) {
        if (audio)
            out->flags |= AV_PKT_FLAG_KEY;
        return WritePacket(e, c, out, streamIndex, ctx->time_base);
    }, deadlineUs);
}
} // namespace

CRunStatus WriteVideoPacket(CMediaEngine& e, CConversion& c, AVPacket* pkt)
{
    return WritePacket(e, c, pkt, c.m_outVideoStream, pkt->time_base);
}

CRunStatus EncodeVideoFrame(CMediaEngine& e, CConversion& c, const AVFrame* picture)
{
    if (!c.m_pVideoEncCtx)
        return CRunStatus::Done;
    return SendAndWrite(e, c, c.m_pVideoEncCtx.get(), c.m_outVideoStream, picture);
}

CRunStatus DrainVideoEncoderUntil(CMediaEngine& e, CConversion& c, int64_t deadlineUs)
{
    if (!c.m_pVideoEncCtx)
        return CRunStatus::Done;
    return SendAndWrite(e, c, c.m_pVideoEncCtx.get(), c.m_outVideoStream, nullptr, deadlineUs);
}

CRunStatus EncodeAudioFrame(CMediaEngine& e, CConversion& c, AVAudioFifo* fifo, int samples, bool drain)
{
    AVCodecContext* enc = c.m_pAudioEncCtx.get();
    if (!enc)
        return CRunStatus::Done;
    samples = fifo ? std::min(samples, av_audio_fifo_size(fifo)) : 0;
    if (samples > 0) {
        AVFrame* frame = c.m_pAudioEncFrame.get();
        if (!frame)
            return CRunStatus::StepFailed;
        // The encoder may still hold the previous frame's buffer: a new one
        // then gets the full size again.
        const int sampleBytes = av_get_bytes_per_sample(enc->sample_fmt) * enc->ch_layout.nb_channels;
        frame->nb_samples = sampleBytes > 0 ? CMediaEngine::kAudioBufBytes / sampleBytes : samples;
        if (av_frame_make_writable(frame) < 0)
            return CRunStatus::StepFailed;
        if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), samples) != samples)
            return CRunStatus::StepFailed;
        frame->nb_samples = samples;
        // Samples are stamped by their place on the output's timeline.
        frame->pts = av_rescale_q(c.m_audioPtsOffset + c.m_audioSamplesOut, AVRational{1, enc->sample_rate},
                                  enc->time_base);
        c.m_audioSamplesOut += samples;
        const CRunStatus status = SendAndWrite(e, c, enc, c.m_outAudioStream, frame);
        if (Failed(status))
            return status;
    }
    return drain ? SendAndWrite(e, c, enc, c.m_outAudioStream, nullptr) : CRunStatus::Done;
}
