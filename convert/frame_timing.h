#pragma once
// Re-timing decoded pictures to the output frame rate, as pure functions.
#include "engine/ffmpeg_raii.h"

#include <cstdint>

// Follows the output frame rate by counting: a picture is encoded once,
// twice (the output runs ahead of the input by a frame) or not at all
// (the output lags by a frame). At most one extra encode per picture.
class CFrameRateAdapter {
public:
    // Durations of one input picture and one output frame in milliseconds.
    CFrameRateAdapter(double inFrameMs, double outFrameMs);
    // How often the pictureCount-th picture (1-based, counted) is encoded
    // when outputCount frames have been used so far: 0, 1 or 2.
    int EncodesFor(int64_t pictureCount, int64_t outputCount) const;

private:
    double m_inFrameMs;
    double m_outFrameMs;
    bool m_bRatesDiffer;
    bool m_bOutputFaster;
};

// Milliseconds per frame of a rate (an unusable rate counts as 25 fps).
double FrameMsOfRate(AVRational rate);
// Milliseconds per tick of a frame time base.
double FrameMsOfTimeBase(AVRational timeBase);

// Whole output frames by which a picture stamped clockMs lies ahead of the
// output after outputCount frames; 0 when less than one frame.
int64_t GapFrames(double clockMs, int64_t outputCount, double outFrameMs);

// Whether a gap is filled by encoding the picture again (MPEG-2 video and
// the "swf" muxer need continuous frames) rather than by jumping ahead.
bool RepeatsForGap(AVCodecID encoderId, const char* muxerName);
