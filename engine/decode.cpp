// Decoding video, and the streams' times.
#include "engine/decoder_receive.h"
#include "engine/media_input.h"
#include "engine/picture_halve.h"

#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
}


bool CMediaInput::DecodeVideoPacket(AVPacket* pkt, bool& gotPicture)
{
    gotPicture = false;
    if (!m_pVideoDecCtx || !m_pDecFrame || !m_srcPicture.HasBuffer())
        return false;
    // A failed send still took the packet (the failure is that of a packet
    // that did not decode): the pictures the decoder has are taken either
    // way. Draining twice is harmless: the second null packet finds the end.
    const int sent = avcodec_send_packet(m_pVideoDecCtx.get(), pkt);
    const bool received = ReceiveVideoPicture(gotPicture);
    return received && (sent >= 0 || gotPicture || (sent == AVERROR_EOF && !pkt));
}

bool CMediaInput::ReceiveVideoPicture(bool& gotPicture)
{
    gotPicture = false;
    if (!m_pVideoDecCtx || !m_pDecFrame || !m_srcPicture.HasBuffer())
        return false;
    AVFrame* frame = m_pDecFrame.get();
    for (;;) {
        const int got = ReceiveDecodedFrame(m_pVideoDecCtx.get(), frame);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return true;
        if (got < 0)
            return false;
        // A picture that cannot be turned upright is skipped like one that
        // cannot be copied.
        const bool copied = m_videoRotator.Apply(frame) && CopyDecodedPicture(frame);
        const int64_t pts = frame->best_effort_timestamp;
        av_frame_unref(frame);
        if (copied) {
            m_srcPicturePts = m_videoTimeline.Stamp(pts, m_videoTimeBase, VideoFrameDurationUs());
            gotPicture = true;
            return true;
        }
        // A picture that cannot be brought to the fixed geometry is skipped.
    }
}

bool CMediaInput::CopyDecodedPicture(const AVFrame* frame)
{
    CPicture& dst = m_srcPicture;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    if (frame->width <= 0 || frame->height <= 0 || format == AV_PIX_FMT_NONE || !frame->data[0])
        return false;
    // The area's size can change (full screen): the picture is kept halved
    // only while the area shows it at half its size or less, and made again
    // at the kept size when that changes.
    if (dst.HasBuffer()) {
        const SDL_Rect shown = m_shownRect();
        const bool halved = HalvesForDisplay(m_srcPixFmt, m_srcW, m_srcH, shown.w, shown.h);
        const int keptW = halved ? m_srcW / 2 : m_srcW;
        const int keptH = halved ? m_srcH / 2 : m_srcH;
        if ((dst.width != keptW || dst.height != keptH) && !dst.Alloc(m_srcPixFmt, keptW, keptH))
            return false;
    }
    if (frame->width == dst.width && frame->height == dst.height && format == dst.format) {
        const uint8_t* planes[4] = {frame->data[0], frame->data[1], frame->data[2], frame->data[3]};
        const int linesizes[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], frame->linesize[3]};
        av_image_copy(dst.data, dst.linesize, planes, linesizes, format, dst.width, dst.height);
        return true;
    }
    // Kept halved for the screen: averaged straight from the decoder's
    // buffer, which also spares a copy of the whole picture.
    if (format == dst.format && frame->width == 2 * dst.width && frame->height == 2 * dst.height &&
        HalvePicture(frame->data, frame->linesize, format, frame->width, frame->height, dst))
        return true;
    // The stream changed size or format since the input was opened: scale
    // from the picture's own geometry, so nothing is read or written
    // beyond either picture. The samples keep their colours.
    const PictureColours colours = ColoursOf(frame);
    SwsContext* scaler = m_frameScaler.Get(frame->width, frame->height, format, colours, dst.width, dst.height,
                                           dst.format, colours, SWS_BICUBIC);
    return scaler &&
           sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, dst.data, dst.linesize) > 0;
}

void CMediaInput::NoteStreamTimes()
{
    const AVFormatContext* input = m_pInFmtCtx.get();
    m_videoTimeBase = input && m_videoStream >= 0 ? input->streams[m_videoStream]->time_base : AVRational{0, 1};
    m_audioTimeBase = input && m_audioStream >= 0 ? input->streams[m_audioStream]->time_base : AVRational{0, 1};
    m_videoFrameUs = FrameDurationUs(input && m_videoStream >= 0 ? input->streams[m_videoStream] : nullptr);
    m_inputStartUs = PlayedStartUs(input, m_videoStream, m_audioStream);
    const int64_t fileStartUs = input && input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    m_inputEndUs = input && input->duration > 0 ? fileStartUs + input->duration : AV_NOPTS_VALUE;
    m_inputDurationUs = input && input->duration > 0 ? input->duration : 0;
}

int64_t CMediaInput::PlayedStartUs(const AVFormatContext* input, int videoStream, int audioStream)
{
    if (!input)
        return 0;
    // The timeline begins where the first of the streams we use begins: a
    // data or subtitle stream that starts earlier does not move it.
    int64_t start = AV_NOPTS_VALUE;
    for (const int index : {videoStream, audioStream}) {
        if (index < 0)
            continue;
        const AVStream* st = input->streams[index];
        if (st->start_time == AV_NOPTS_VALUE)
            continue;
        const int64_t us = av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
        start = start == AV_NOPTS_VALUE ? us : std::min(start, us);
    }
    if (start == AV_NOPTS_VALUE)
        start = input->start_time;
    return start == AV_NOPTS_VALUE ? 0 : start;
}

void CMediaInput::ResetTimelines()
{
    m_videoTimeline.Reset(InputStartUs(), InputEndUs());
    m_audioTimeline.Reset(InputStartUs(), InputEndUs());
    m_audioFramePtsUs = AV_NOPTS_VALUE;
}

int64_t CMediaInput::FrameDurationUs(const AVStream* stream)
{
    if (!stream)
        return kFallbackFrameUs;
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
        // Rates outside 1..1000 fps are container defaults, not the stream's.
        if (rate.num > 0 && rate.den > 0 && av_q2d(rate) >= 1.0 && av_q2d(rate) <= 1000.0)
            return av_rescale_q(1, av_inv_q(rate), AV_TIME_BASE_Q);
    }
    return kFallbackFrameUs;
}
