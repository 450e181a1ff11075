#pragma once
// Whether a muxer takes what an encoder makes: checked once per muxer and
// encoder by setting the encoder up as a conversion would, on a small
// stand-in input, and writing a header and trailer to memory; pairs known
// to be written wrongly are left out as well.
#include "engine/ffmpeg_raii.h"

// Cached; safe to call from any thread.
bool MuxerTakesEncoder(const AVOutputFormat* muxer, const AVCodec* encoder);

// The uncached check itself (for measuring and testing).
bool TryMuxerWithEncoder(const AVOutputFormat* muxer, const AVCodec* encoder);

// Adds a stream for the encoder to oc, set up on the stand-in input as a
// conversion would and opened (ctx keeps the encoder); false when it does
// not open.
bool AddTrialStream(AVFormatContext* oc, const AVCodec* encoder, CodecContextPtr& ctx);
