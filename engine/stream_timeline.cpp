#include "engine/stream_timeline.h"

namespace {
// A jump past the known end counts from this size on (holes in a stream
// are its own); and the end is "passed" beyond this margin.
constexpr int64_t kPastEndJumpUs = AV_TIME_BASE;
} // namespace

void CStreamTimeline::Reset(int64_t startUs, int64_t endUs)
{
    m_startUs = startUs;
    m_endUs = endUs;
    m_shiftUs = 0;
    m_lastPtsUs = AV_NOPTS_VALUE;
    m_nextUs = AV_NOPTS_VALUE;
    m_followUs = AV_NOPTS_VALUE;
}

int64_t CStreamTimeline::Place(int64_t ptsUs, int64_t durationUs)
{
    if (ptsUs == AV_NOPTS_VALUE)
        return AV_NOPTS_VALUE;
    // The first frame should be near the input's start; every later one
    // near its own time on from the one before.
    const bool first = m_lastPtsUs == AV_NOPTS_VALUE;
    const int64_t jump = ptsUs - (first ? m_startUs : m_lastPtsUs);
    int64_t placed = ptsUs + m_shiftUs;
    const bool pastEnd =
        m_endUs != AV_NOPTS_VALUE && jump > kPastEndJumpUs && placed > m_endUs + kPastEndJumpUs;
    const bool spliced = m_bSpliceable && !first && jump < -kSpliceBackUs;
    if (jump > kBoundUs || (!first && jump < -kBoundUs) || pastEnd || spliced) {
        const int64_t should = first ? m_startUs : m_nextUs;
        m_shiftUs = should - ptsUs;
        placed = should;
    }
    m_lastPtsUs = ptsUs;
    m_nextUs = placed + (durationUs > 0 ? durationUs : 0);
    return placed;
}

int64_t CStreamTimeline::Stamp(int64_t pts, AVRational tb, int64_t durationUs)
{
    int64_t placed = pts == AV_NOPTS_VALUE ? m_followUs : Place(av_rescale_q(pts, tb, AV_TIME_BASE_Q), durationUs);
    if (placed == AV_NOPTS_VALUE)
        placed = m_startUs;
    m_followUs = placed + (durationUs > 0 ? durationUs : 0);
    return placed;
}
