#include "engine/io_interrupt.h"

#include "engine/media_engine.h"

extern "C" {
#include <libavutil/time.h>
}

namespace {
int InputCallback(void* opaque)
{
    return InputInterrupted(*static_cast<const CMediaEngine*>(opaque)) ? 1 : 0;
}

int OutputCallback(void* opaque)
{
    return OutputInterrupted(*static_cast<const CMediaEngine*>(opaque)) ? 1 : 0;
}
} // namespace

AVIOInterruptCB InputInterrupt(CMediaEngine& e)
{
    return AVIOInterruptCB{InputCallback, &e};
}

AVIOInterruptCB OutputInterrupt(CMediaEngine& e)
{
    return AVIOInterruptCB{OutputCallback, &e};
}

bool InputInterrupted(const CMediaEngine& e)
{
    return e.m_ioStopSinceUs.load() != 0;
}

bool OutputInterrupted(const CMediaEngine& e)
{
    const int64_t since = e.m_ioStopSinceUs.load();
    return e.m_bIoReleasing.load() && since != 0 && av_gettime_relative() - since > kOutputGraceUs;
}

void BeginIoStop(CMediaEngine& e)
{
    int64_t none = 0;
    // av_gettime_relative is never 0 in practice; 1 keeps "no stop" apart.
    e.m_ioStopSinceUs.compare_exchange_strong(none, std::max<int64_t>(1, av_gettime_relative()));
}

void EndIoStop(CMediaEngine& e)
{
    if (!e.m_bIoReleasing.load())
        e.m_ioStopSinceUs = 0;
}

void BeginIoRelease(CMediaEngine& e)
{
    e.m_bIoReleasing = true;
    BeginIoStop(e);
}
