#pragma once
// Encoding and writing, used by the conversion thread and the threads that
// encode runs of pictures. Results are the threads' statuses: 0 done, -4 the
// encoder failed, -5 the muxer refused.
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

class CMediaEngine;
struct AVAudioFifo;

// Sends frame to the encoder (null: drains it) and hands every packet that
// comes out, in order, to take(pkt). 0, -4 when the encoder fails, or the
// first status take returns that is not 0.
template <typename Take>
int SendAndReceive(AVCodecContext* ctx, const AVFrame* frame, AVPacket* pkt, Take&& take)
{
    const int sent = avcodec_send_frame(ctx, frame);
    if (sent < 0 && sent != AVERROR_EOF)
        return -4;
    for (;;) {
        const int got = avcodec_receive_packet(ctx, pkt);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return 0;
        if (got < 0)
            return -4;
        if (const int status = take(pkt))
            return status;
    }
}

// Sends picture to the video encoder (null: drain it) and writes every
// packet that comes out.
int EncodeVideoFrame(CMediaEngine& engine, const AVFrame* picture);

// Drains the video encoder after a stop, writing what comes out until
// deadlineUs (av_gettime_relative's clock); what the encoder still holds
// then (a look-ahead of many pictures takes seconds at large sizes) is
// dropped. The packets written still decode: they come in decoding order.
int DrainVideoEncoderUntil(CMediaEngine& engine, int64_t deadlineUs);

// Writes a video packet coded elsewhere (timestamps in its time_base) and
// takes its reference.
int WriteVideoPacket(CMediaEngine& engine, AVPacket* pkt);

// Encodes up to samples samples from the front of fifo (interleaved or
// planar as the encoder takes them) as one frame, stamped by its place on
// the output's timeline. An empty fifo gives no frame. drain: then drains
// the encoder.
int EncodeAudioFrame(CMediaEngine& engine, AVAudioFifo* fifo, int samples, bool drain);
