// The conversion thread: the run, then the trailer, the release of the
// output and the finished message.
#include "convert/convert_run.h"
#include "convert/output_release.h"
#include "engine/clocks.h"
#include "engine/media_engine.h"

int CMediaEngine::ConvertThread(void* /*unused*/)
{
    CMediaEngine* e = g_pEngine;
    if (!e)
        return 0;
    int status = CConvertRun(*e).Run();
    if (e->m_pOutFmtCtx && av_write_trailer(e->m_pOutFmtCtx.get()) < 0)
        status = -6;
    ReleaseOutput(*e);
    e->m_bOutputCreated = false;
    WriteFlag(e->m_csConvert, e->m_bConverting, false);
    if (e->m_pVideoDecCtx)
        avcodec_flush_buffers(e->m_pVideoDecCtx.get());
    if (e->m_pAudioDecCtx)
        avcodec_flush_buffers(e->m_pAudioDecCtx.get());
    e->m_convertStatus = status;
    ReportConversionEnd(*e, status);
    PostMessage(e->m_hNotifyWnd, WM_CONVERT_FINISHED);
    return status;
}
