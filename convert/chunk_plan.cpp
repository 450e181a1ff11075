#include "convert/chunk_plan.h"

#include <algorithm>

namespace {
// Encoders at once: two keep two processors busy; more processors go to
// each encoder's slices, which costs no memory.
constexpr int kWorkers = 2;
} // namespace

ChunkPlan PlanChunks(const AVCodec* encoder, int processors, int gopSize, size_t pictureBytes)
{
    ChunkPlan plan;
    if (!encoder || processors < kWorkers || pictureBytes == 0)
        return plan;
    const int caps = encoder->capabilities;
    if (!(caps & AV_CODEC_CAP_SLICE_THREADS) || (caps & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_OTHER_THREADS)))
        return plan;
    const int64_t gop = std::max(1, gopSize);
    const size_t gopBytes = static_cast<size_t>(gop) * pictureBytes;
    if (gopBytes > kChunkMostRunBytes)
        return plan;
    const int64_t gops = std::clamp<int64_t>(static_cast<int64_t>(kChunkRunBytes / gopBytes), 1,
                                             std::max<int64_t>(1, kChunkMostRunFrames / gop));
    plan.workers = kWorkers;
    plan.runFrames = gops * gop;
    // Half a run waiting for each encoder is enough for the other one to
    // start its run while the first finishes.
    plan.queueFrames = static_cast<size_t>(plan.runFrames / 2 + 2);
    return plan;
}
