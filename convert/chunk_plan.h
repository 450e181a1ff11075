#pragma once
// How a conversion's pictures are shared among video encoders: runs of
// whole GOPs on several encoders at once, or one encoder for all of them.
#include "engine/ffmpeg_raii.h"

#include <cstddef>
#include <cstdint>
#include <functional>

struct ChunkPlan {
    int workers = 0;        // encoders at once; 0: one encoder for all pictures
    int64_t runFrames = 0;  // pictures in a run: whole GOPs
    size_t queueFrames = 0; // pictures waiting for each encoder
    // Opens an encoder made like the output stream's, for a run whose first
    // picture has this pts.
    std::function<CodecContextPtr(int64_t)> open;
};

// A run's pictures wait as references to decoded ones: runs of about
// kChunkRunBytes, and none at all for a GOP larger than kChunkMostRunBytes.
constexpr size_t kChunkRunBytes = size_t{16} << 20;
constexpr size_t kChunkMostRunBytes = size_t{48} << 20;
// Short enough that a stop's drain stays quick for small pictures.
constexpr int64_t kChunkMostRunFrames = 250;

// Runs for an encoder on this many processors, pictures of pictureBytes in
// GOPs of gopSize (0 or 1: every picture a key picture). Only encoders
// that thread by slices alone gain from it; a run is at least one GOP and
// its pictures wait as references, so GOPs too large for memory leave the
// plan empty.
ChunkPlan PlanChunks(const AVCodec* encoder, int processors, int gopSize, size_t pictureBytes);
