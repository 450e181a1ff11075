// The conversion thread: the run, then the trailer, the release of the
// output (removed when nothing was written, or when a failed run could not
// finish a file that reads back) and the finished message.
#include "convert/convert_run.h"
#include "convert/output_readback.h"
#include "convert/output_release.h"
#include "engine/clocks.h"
#include "engine/media_engine.h"

#include <algorithm>
#include <cstdio>

int CMediaEngine::ConvertThread(void* engine)
{
    auto* e = static_cast<CMediaEngine*>(engine);
    if (!e)
        return 0;
    // StartConversion numbered this run when it rewound the input.
    const uint32_t run = e->m_runNumber.load();
    CRunStatus status = CConvertRun(*e).Run();
    // The trailer finishes the file, also after a failure: only a finished
    // file may stay.
    const bool finished = e->m_pOutFmtCtx && av_write_trailer(e->m_pOutFmtCtx.get()) >= 0;
    if (!finished)
        KeepFirst(status, CRunStatus::TrailerFailed);
    ReleaseOutput(*e);
    COutputLeft left = COutputLeft::Whole;
    int64_t keptUs = 0;
    if (e->m_outPacketsWritten == 0) {
        // A file without a single packet is no file anyone can read: it
        // goes, and the status says that nothing was converted.
        left = COutputLeft::Removed;
        KeepFirst(status, CRunStatus::NothingWritten);
    } else if (Failed(status) || e->m_writeError.load() < 0) {
        // A failed run (a write, the disk, an encoder, the input) leaves
        // its file only when it was finished and reads back to its end.
        keptUs = finished ? ReadBackEndUs(e->m_strOutputPath) : -1;
        left = keptUs >= 0 ? COutputLeft::Kept : COutputLeft::Removed;
    }
    if (left == COutputLeft::Removed && e->m_bOutputCreated)
        std::remove(e->m_strOutputPath.c_str());
    e->m_bOutputCreated = false;
    WriteFlag(e->m_csConvert, e->m_bConverting, false);
    if (e->m_pVideoDecCtx)
        avcodec_flush_buffers(e->m_pVideoDecCtx.get());
    if (e->m_pAudioDecCtx)
        avcodec_flush_buffers(e->m_pAudioDecCtx.get());
    e->m_convertStatus = status;
    ReportConversionEnd(*e, status, left, std::max<int64_t>(keptUs, 0));
    PostMessage(e->m_hNotifyWnd, WM_CONVERT_FINISHED, run);
    return static_cast<int>(status);
}
