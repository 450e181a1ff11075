#pragma once
// The picture rate taken for a stream that states none we can use (raw
// streams, broken headers), and for trials that need one.
#include <cstdint>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

constexpr AVRational kFallbackFrameRate{25, 1};
// One picture at that rate, in AV_TIME_BASE units.
constexpr int64_t kFallbackFrameUs = int64_t{AV_TIME_BASE} * kFallbackFrameRate.den / kFallbackFrameRate.num;
