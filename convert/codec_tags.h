#pragma once
// The codecs a muxer's codec-tag tables can store.
#include "engine/ffmpeg_raii.h"

#include <vector>

// Codec ids of every entry of the muxer's tag tables, in table order (an id
// may repeat); empty when the muxer has no tables.
std::vector<AVCodecID> TaggedCodecIds(const AVOutputFormat* muxer);
