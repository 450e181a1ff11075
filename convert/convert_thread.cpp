// The conversion thread: the run, then the trailer, the release of the
// output (removed when nothing was written) and the finished message.
#include "convert/convert_run.h"
#include "convert/output_release.h"
#include "engine/clocks.h"
#include "engine/media_engine.h"

#include <cstdio>

int CMediaEngine::ConvertThread(void* engine)
{
    auto* e = static_cast<CMediaEngine*>(engine);
    if (!e)
        return 0;
    // StartConversion numbered this run when it rewound the input.
    const uint32_t run = e->m_runNumber.load();
    int status = CConvertRun(*e).Run();
    if (e->m_pOutFmtCtx && av_write_trailer(e->m_pOutFmtCtx.get()) < 0)
        status = -6;
    ReleaseOutput(*e);
    // A file without a single packet is no file anyone can read: it goes,
    // and the status says that nothing was converted.
    if (e->m_outPacketsWritten == 0) {
        if (e->m_bOutputCreated)
            std::remove(e->m_strOutputPath.c_str());
        if (status == 0)
            status = kConvertNothingWritten;
    }
    e->m_bOutputCreated = false;
    WriteFlag(e->m_csConvert, e->m_bConverting, false);
    if (e->m_pVideoDecCtx)
        avcodec_flush_buffers(e->m_pVideoDecCtx.get());
    if (e->m_pAudioDecCtx)
        avcodec_flush_buffers(e->m_pAudioDecCtx.get());
    e->m_convertStatus = status;
    ReportConversionEnd(*e, status);
    PostMessage(e->m_hNotifyWnd, WM_CONVERT_FINISHED, run);
    return status;
}
