#include "engine/io_interrupt.h"

#include "engine/run_record.h"

#include <algorithm>

extern "C" {
#include <libavutil/time.h>
}

namespace {
int InputCallback(void* opaque)
{
    return InputInterrupted(*static_cast<const CRunRecord*>(opaque)) ? 1 : 0;
}

int OutputCallback(void* opaque)
{
    return OutputInterrupted(*static_cast<const CRunRecord*>(opaque)) ? 1 : 0;
}
} // namespace

AVIOInterruptCB InputInterrupt(CRunRecord& r)
{
    return AVIOInterruptCB{InputCallback, &r};
}

AVIOInterruptCB OutputInterrupt(CRunRecord& r)
{
    return AVIOInterruptCB{OutputCallback, &r};
}

bool InputInterrupted(const CRunRecord& r)
{
    return r.ioStopSinceUs.load() != 0;
}

bool OutputInterrupted(const CRunRecord& r)
{
    const int64_t since = r.ioStopSinceUs.load();
    return r.ioReleasing.load() && since != 0 && av_gettime_relative() - since > kOutputGraceUs;
}

void BeginIoStop(CRunRecord& r)
{
    int64_t none = 0;
    // av_gettime_relative is never 0 in practice; 1 keeps "no stop" apart.
    r.ioStopSinceUs.compare_exchange_strong(none, std::max<int64_t>(1, av_gettime_relative()));
}

void EndIoStop(CRunRecord& r)
{
    if (!r.ioReleasing.load())
        r.ioStopSinceUs = 0;
}

void BeginIoRelease(CRunRecord& r)
{
    r.ioReleasing = true;
    BeginIoStop(r);
}

int64_t IoStopSinceUs(const CRunRecord& r)
{
    return r.ioStopSinceUs.load();
}
