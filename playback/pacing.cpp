#include "playback/pacing.h"

#include <cmath>
#include <limits>

int64_t PacingWaitMs(const PacingState& s)
{
    const uint32_t elapsed = s.nowTick - s.refTick; // wraps like a tick counter
    double d = 0.0;
    if ((s.videoAltTs || s.audioAltTs) && s.hasAudio)
        d = s.videoClockMs - s.audioClockMs;
    else
        d = s.videoClockMs - s.refClockMs; // also with a flag but no audio clock to follow
    // Truncated toward zero to a 32-bit value; clamped first so that a wild
    // timestamp cannot overflow the conversion.
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    if (std::isnan(d))
        d = 0.0;
    const auto distance = static_cast<int32_t>(d < lo ? lo : (d > hi ? hi : d));
    return static_cast<int64_t>(distance) - static_cast<int64_t>(elapsed);
}
