// Moving the input and the decoders to another position during a run.
#include "engine/media_input.h"

bool CMediaInput::Seek(int64_t targetUs)
{
    AVFormatContext* input = m_pInFmtCtx.get();
    // What an input that cannot go back has read is gone for good.
    if (!input || m_pStreamInput)
        return false;
    // The keyframe at or before the target, so that the pictures from the
    // target on decode whole; an input whose first keyframe comes after the
    // target (audio that starts earlier) gets that one.
    if (avformat_seek_file(input, -1, INT64_MIN, targetUs, targetUs, 0) < 0 &&
        avformat_seek_file(input, -1, INT64_MIN, targetUs, INT64_MAX, 0) < 0)
        return false;
    m_keptPackets.clear();
    return true;
}

bool CMediaInput::CanSeekByTime() const
{
    const AVFormatContext* input = m_pInFmtCtx.get();
    return CanSeek() && input->iformat && !(input->iformat->flags & AVFMT_NOTIMESTAMPS) &&
           input->start_time != AV_NOPTS_VALUE;
}

void CMediaInput::RestartVideoDecoding(int64_t fromUs)
{
    if (m_pVideoDecCtx)
        avcodec_flush_buffers(m_pVideoDecCtx.get());
    m_srcPicturePts = AV_NOPTS_VALUE;
    m_videoTimeline.Reset(fromUs, InputEndUs());
}

void CMediaInput::RestartAudioDecoding(int64_t fromUs)
{
    if (m_pAudioDecCtx)
        avcodec_flush_buffers(m_pAudioDecCtx.get());
    if (m_pAudioFrame)
        av_frame_unref(m_pAudioFrame.get());
    m_audioFrameOffset = 0;
    // The interleaver may still hold samples of before the jump.
    m_pAudioSwr.reset();
    m_audioBufPos = 0;
    m_audioBufSize = 0;
    m_audioBufPts = AV_NOPTS_VALUE;
    m_audioTimeline.Reset(fromUs, InputEndUs());
    m_audioFramePtsUs = AV_NOPTS_VALUE;
}

void CMediaInput::FlushDecoders()
{
    if (m_pVideoDecCtx)
        avcodec_flush_buffers(m_pVideoDecCtx.get());
    if (m_pAudioDecCtx)
        avcodec_flush_buffers(m_pAudioDecCtx.get());
}
