// The conversion thread: the run, then the trailer, the release of the
// output (removed when nothing was written, or when a failed run could not
// finish a file that reads back) and the finished message.
#include "convert/conversion.h"
#include "convert/convert_run.h"
#include "convert/output_readback.h"
#include "convert/output_release.h"
#include "engine/clocks.h"

#include <algorithm>

namespace {
// Less than this much sound is no file worth keeping after a failure.
constexpr int64_t kLeastKeptSoundUs = 1000000;

bool WroteEnoughToKeep(const CConversion& c)
{
    // Only the conversion thread writes now: the run's threads are joined.
    const bool video = c.m_outVideoStream >= 0;
    const bool audio = !c.m_audioTracks.empty();
    if (video && c.m_videoPacketsWritten == 0)
        return false;
    return !audio || (c.m_audioEndUs > c.m_audioStartUs && c.m_audioEndUs - c.m_audioStartUs >= kLeastKeptSoundUs);
}
} // namespace

int CConversion::Thread(void* conversionArg)
{
    auto* conversion = static_cast<CConversion*>(conversionArg);
    if (!conversion)
        return 0;
    // The engine's StartConversion made this run before it started the
    // thread, and destroys it only after the join.
    CConversion& c = *conversion;
    CConvertContext& e = c.m_context;
    // StartConversion numbered this run when it rewound the input.
    const uint32_t run = e.RunNumber();
    CRunStatus status = CConvertRun(e, c).Run();
    // The trailer finishes the file, also after a failure: only a finished
    // file may stay.
    const bool finished = c.m_pOutFmtCtx && av_write_trailer(c.m_pOutFmtCtx.get()) >= 0;
    if (!finished)
        KeepFirst(status, CRunStatus::TrailerFailed);
    const bool enoughToKeep = WroteEnoughToKeep(c);
    ReleaseOutput(c);
    CConversionEnd end;
    if (c.m_outPacketsWritten == 0) {
        // A file without a single packet is no file anyone can read: it
        // goes, and the status says that nothing was converted.
        end.output = COutputLeft::Removed;
        KeepFirst(status, CRunStatus::NothingWritten);
    } else if (Failed(status) || c.m_writeError.load() < 0) {
        // A failed run (a write, the disk, an encoder, the input) leaves
        // its file only when it holds a picture and a second of sound (of
        // the streams it has), was finished, reads back to its end and its
        // header says that length.
        const int64_t keptUs = finished && enoughToKeep ? ReadBackEndUs(c.m_strOutputPath, true) : -1;
        end.output = keptUs >= 0 ? COutputLeft::Kept : COutputLeft::Removed;
        end.keptUs = std::max<int64_t>(keptUs, 0);
    }
    if (end.output == COutputLeft::Removed)
        c.RemoveOutputFile();
    e.SetConverting(false);
    e.Input().FlushDecoders();
    e.Record().convertStatus = status;
    end.status = status;
    end.outputPath = c.m_strOutputPath;
    end.writeError = c.m_writeError.load();
    end.stopAsked = c.m_bStopAsked.load();
    end.noPicture = c.m_bNoPictureConverted;
    end.audioLeftOut = c.m_audioLeftOut;
    end.subtitlesLeftOut = c.m_subtitlesLeftOut;
    end.subtitleCuesLeftOut = c.m_subtitleCuesLeftOut.load();
    end.container = e.OutputFormat() ? e.OutputFormat()->name : "";
    end.audioConverted = c.m_audioConverted;
    end.audioConvertedTo = c.m_strAudioConvertedTo;
    end.audioCopyTried = c.m_bAudioCopyTried;
    ReportConversionEnd(e.Record(), end);
    PostMessage(e.NotifyTarget(), WM_CONVERT_FINISHED, run);
    return static_cast<int>(status);
}
