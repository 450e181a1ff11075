// Rewinding the input before a run.
#include "engine/media_engine.h"

bool CMediaEngine::RewindInput()
{
    if (!m_pInFmtCtx)
        return false;
    // Both decoders start afresh: either may have been drained at the end
    // of the last run or while the first picture was looked for.
    if (m_pVideoDecCtx)
        avcodec_flush_buffers(m_pVideoDecCtx.get());
    if (m_pAudioDecCtx)
        avcodec_flush_buffers(m_pAudioDecCtx.get());
    if (m_pAudioFrame)
        av_frame_unref(m_pAudioFrame.get());
    m_audioFrameOffset = 0;
    m_audioBufPos = 0;
    m_audioBufSize = 0;
    m_srcPicturePts = AV_NOPTS_VALUE;
    m_audioBufPts = AV_NOPTS_VALUE;
    const int64_t start = m_pInFmtCtx->start_time == AV_NOPTS_VALUE ? 0 : m_pInFmtCtx->start_time;
    return av_seek_frame(m_pInFmtCtx.get(), -1, start, AVSEEK_FLAG_BACKWARD) >= 0;
}
