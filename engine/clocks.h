#pragma once

class CMediaEngine;

// The one engine; null before its constructor and after its destructor.
// Kept for callers outside the engine; the runs' threads and the audio
// callback are handed the run they serve and never read it.
extern CMediaEngine* g_pEngine;
