#pragma once
// One stream's timeline through timestamps that lie. A timestamp far from
// where the stream should be is a discontinuity (a broken muxer, a bit
// flip, a spliced or damaged transport stream), not a wait or a gap: a jump
// forward or back by more than the bound, or forward past the input's known
// end; in a stream whose clock may start again (a transport stream joined
// to another), also a step back by more than kSpliceBackUs. The stream
// then goes on from where it should be, and the frames after it keep their
// distances to the one that jumped.
#include <cstdint>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

class CStreamTimeline {
public:
    // Longest jump taken as the stream's own: no gap longer than this is
    // waited for or filled.
    static constexpr int64_t kBoundUs = 10 * int64_t{AV_TIME_BASE};
    // A step back beyond this in a stream whose clock may start again is
    // a splice, as the ffmpeg command line takes it.
    static constexpr int64_t kSpliceBackUs = AV_TIME_BASE / 10;

    // Whether the stream's clock may start again midway (demuxers that say
    // AVFMT_TS_DISCONT); kept through Reset.
    void SetSpliceable(bool spliceable) { m_bSpliceable = spliceable; }

    // A new run of an input starting at startUs and ending at endUs
    // (AV_NOPTS_VALUE: its end is not known).
    void Reset(int64_t startUs, int64_t endUs);
    // Where the frame stamped ptsUs (AV_TIME_BASE units of the input's
    // timeline) and lasting durationUs goes on the stream's timeline.
    int64_t Place(int64_t ptsUs, int64_t durationUs);
    // Where a decoded frame goes: by its timestamp pts in tb when it has one;
    // without one (raw elementary streams) right after the frame before,
    // at the start for the first. The frame lasts durationUs.
    int64_t Stamp(int64_t pts, AVRational tb, int64_t durationUs);

private:
    bool m_bSpliceable = false;
    int64_t m_startUs = 0;
    int64_t m_endUs = AV_NOPTS_VALUE;
    // Added to every timestamp since the last discontinuity.
    int64_t m_shiftUs = 0;
    // The last frame's own timestamp, and where the next frame should go.
    int64_t m_lastPtsUs = AV_NOPTS_VALUE;
    int64_t m_nextUs = AV_NOPTS_VALUE;
    // Where the frame after the last one stamped goes, whatever its kind.
    int64_t m_followUs = AV_NOPTS_VALUE;
};
