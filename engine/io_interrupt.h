#pragma once
// Interrupts for the input's and the output's I/O: a stop, or the engine's
// end, must never wait for a read or write that does not come back (a FIFO
// that no one writes, a stalled network mount).
extern "C" {
#include <libavformat/avio.h>
}

class CMediaEngine;

// For the input: reports an abort as soon as a stop is under way or the
// engine is being released.
AVIOInterruptCB InputInterrupt(CMediaEngine& e);
// For the output: a stop still lets the file be finished (its trailer
// written), so only an engine being released whose stop has waited longer
// than kOutputGraceUs gives up on the output.
AVIOInterruptCB OutputInterrupt(CMediaEngine& e);
bool InputInterrupted(const CMediaEngine& e);
// Whether the output's I/O gives up now (OutputInterrupt's test).
bool OutputInterrupted(const CMediaEngine& e);

// A stop that joins threads which may sit in the input's or output's I/O
// marks itself for the duration of the joins; Release marks the engine's
// end for good.
void BeginIoStop(CMediaEngine& e);
void EndIoStop(CMediaEngine& e);
void BeginIoRelease(CMediaEngine& e);

constexpr int64_t kOutputGraceUs = 5000000;
