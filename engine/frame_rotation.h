#pragma once
// Pictures stored sideways or upside down (phone clips carry a display
// matrix instead of turned pixels) are turned upright as they leave the
// decoder, so everything after it (the area, snapshots, encoders) sees the
// picture as it is meant to be seen.
#include "engine/ffmpeg_raii.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

// Degrees clockwise that turn the stream's pictures upright: 0, 90, 180 or
// 270 (the display matrix's rotation, to the nearest quarter turn).
int UprightRotation(const AVStream* stream);

// w x h and the sample aspect of a picture after turning it by degrees.
void RotatedGeometry(int degrees, int& w, int& h, AVRational& sampleAspect);

struct FilterGraphFreer {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFreer>;

// Turns decoded pictures by a fixed number of degrees. Owned and used by one
// decoding thread at a time. The filter chain is made at the first picture
// and again whenever the pictures' geometry or format changes.
class CFrameRotator {
public:
    explicit CFrameRotator(int degrees = 0) : m_degrees(degrees) {}
    void Reset(int degrees);
    int Degrees() const { return m_degrees; }
    // Replaces frame by its upright form, timestamps and properties kept.
    // False: it could not be turned (frame is then left empty).
    bool Apply(AVFrame* frame);

private:
    bool MakeGraph(const AVFrame* frame);

    int m_degrees = 0;
    FilterGraphPtr m_pGraph;
    AVFilterContext* m_pSource = nullptr; // owned by m_pGraph
    AVFilterContext* m_pSink = nullptr;   // owned by m_pGraph
    int m_w = 0, m_h = 0, m_format = -1;
    AVRational m_sar{0, 1};
};
