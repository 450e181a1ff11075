#pragma once
#include <atomic>

class CMediaEngine;

// The one engine; null before its constructor and after its destructor.
// Worker threads, the display thread and the audio callback reach the
// engine only through it.
extern CMediaEngine* g_pEngine;

// Media clocks in milliseconds (stream timestamps times the tick size),
// written by the decoding thread and read by others without a lock.
extern std::atomic<double> g_videoClockMs;
extern std::atomic<double> g_audioClockMs;
// Milliseconds per time-base tick of the chosen streams.
extern std::atomic<double> g_videoTickMs;
extern std::atomic<double> g_audioTickMs;
// Set when the demuxer interpolates the chosen stream's timestamps through
// a parser: the clock then follows presentation timestamps.
extern std::atomic<bool> g_bVideoAltTs;
extern std::atomic<bool> g_bAudioAltTs;
