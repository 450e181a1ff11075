#pragma once
// Whether a muxer hides what a stream carries before the output's origin:
// a copied part begins with the keyframe before In, its first packets
// before the origin. Found by writing a few pictures of the muxer's own
// video codec to memory, the first of them before the origin, and reading
// the file back: hidden when the pictures before the origin do not show
// (an edit list), not when they all do (the muxer moved the times).
#include "engine/ffmpeg_raii.h"

// Cached by muxer; safe to call from any thread. False when it cannot be
// tried (no encoder for the muxer's video codec).
bool MuxerHidesLead(const AVOutputFormat* muxer);

// The uncached trial itself.
bool TryMuxerHidesLead(const AVOutputFormat* muxer);
