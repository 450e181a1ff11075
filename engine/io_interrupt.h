#pragma once
// Interrupts for the input's and the output's I/O: a stop, or the engine's
// end, must never wait for a read or write that does not come back (a FIFO
// that no one writes, a stalled network mount).
extern "C" {
#include <libavformat/avio.h>
}

struct CRunRecord;

// For the input: reports an abort as soon as a stop is under way or the
// engine is being released.
AVIOInterruptCB InputInterrupt(CRunRecord& r);
// For the output: a stop still lets the file be finished (its trailer
// written), so only an engine being released whose stop has waited longer
// than kOutputGraceUs gives up on the output.
AVIOInterruptCB OutputInterrupt(CRunRecord& r);
bool InputInterrupted(const CRunRecord& r);
// Whether the output's I/O gives up now (OutputInterrupt's test).
bool OutputInterrupted(const CRunRecord& r);

// A stop that joins threads which may sit in the input's or output's I/O
// marks itself for the duration of the joins; Release marks the engine's
// end for good.
void BeginIoStop(CRunRecord& r);
void EndIoStop(CRunRecord& r);
void BeginIoRelease(CRunRecord& r);
// When the stop under way began (monotonic microseconds; 0: none).
int64_t IoStopSinceUs(const CRunRecord& r);

constexpr int64_t kOutputGraceUs = 5000000;
