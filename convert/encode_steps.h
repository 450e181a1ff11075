#pragma once
// Encoding and writing, used by the conversion thread and the threads that
// encode runs of pictures. Results are the threads' statuses: Done,
// EncoderFailed or WriteFailed (the muxer refused).
#include "engine/run_status.h"

#include <climits>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/time.h>
}

class CConversion;
class CConvertContext;

// Sends frame to the encoder (null: drains it) and hands every packet that
// comes out, in order, to take(pkt), asking for no more once deadlineUs
// (av_gettime_relative's clock) has passed. Done, EncoderFailed, or the
// first failure take returns.
template <typename Take>
CRunStatus SendAndReceive(AVCodecContext* ctx, const AVFrame* frame, AVPacket* pkt, Take&& take,
                          int64_t deadlineUs = INT64_MAX)
{
    const int sent = avcodec_send_frame(ctx, frame);
    if (sent < 0 && sent != AVERROR_EOF)
        return CRunStatus::EncoderFailed;
    for (;;) {
        if (deadlineUs != INT64_MAX && av_gettime_relative() >= deadlineUs)
            return CRunStatus::Done;
        const int got = avcodec_receive_packet(ctx, pkt);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return CRunStatus::Done;
        if (got < 0)
            return CRunStatus::EncoderFailed;
        if (const CRunStatus status = take(pkt); Failed(status))
            return status;
    }
}

// Sends picture to the video encoder (null: drain it) and writes every
// packet that comes out.
CRunStatus EncodeVideoFrame(CConvertContext& context, CConversion& conversion, const AVFrame* picture);

// Drains the video encoder after a stop, writing what comes out until
// deadlineUs (av_gettime_relative's clock); what the encoder still holds
// then (a look-ahead of many pictures takes seconds at large sizes) is
// dropped. The packets written still decode: they come in decoding order.
CRunStatus DrainVideoEncoderUntil(CConvertContext& context, CConversion& conversion, int64_t deadlineUs);

// Writes a video packet coded elsewhere (timestamps in its time_base) and
// takes its reference.
CRunStatus WriteVideoPacket(CConvertContext& context, CConversion& conversion, AVPacket* pkt);

// Writes a packet (timestamps in tb) into output stream streamIndex,
// rescaled to the stream's time base, under the muxer's lock; takes its
// reference, also when the muxer refuses it (WriteFailed). A picture or
// sound packet moves the conversion's m_pictureSoundEndUs on.
CRunStatus WriteOutputPacket(CConvertContext& context, CConversion& conversion, AVPacket* pkt, int streamIndex,
                             AVRational tb);

// The same for a subtitle cue; one the muxer refuses while the output
// still writes is left out and counted, and the run goes on (Done).
CRunStatus WriteSubtitlePacket(CConvertContext& context, CConversion& conversion, AVPacket* pkt, int streamIndex,
                               AVRational tb);
