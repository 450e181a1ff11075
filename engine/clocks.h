#pragma once

class CMediaEngine;

// The one engine; null before its constructor and after its destructor.
// Kept for callers outside the engine; the engine's own threads and the
// audio callback are handed the engine they serve and never read it.
extern CMediaEngine* g_pEngine;
