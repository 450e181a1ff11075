/*
 * Works out which quarter turn makes a stream's pictures upright and applies it to decoded frames
 * through a small libavfilter graph. UprightRotation yields the angle, RotatedGeometry gives the
 * resulting size and aspect, and CFrameRotator does the turning. FilterFor ties them together: an
 * angle without a filter means frames pass untouched. The graph is built by the first Apply that
 * needs it and reused until the input's properties change, a frame fails or Reset is called.
 */
#include "engine/frame_rotation.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <string>
#include <utility>

namespace {
// The matrix is nine 32-bit integers, so side data under 36 bytes is refused. The pointer belongs
// to the stream and must not outlive it.
const int32_t* DisplayMatrix(const AVStream* stream)
{
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 30, 100)
    const AVPacketSideData* sd = av_packet_side_data_get(stream->codecpar->coded_side_data,
                                                         stream->codecpar->nb_coded_side_data,
                                                         AV_PKT_DATA_DISPLAYMATRIX);
    return sd && sd->size >= 9 * sizeof(int32_t) ? reinterpret_cast<const int32_t*>(sd->data) : nullptr;
#else
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    return data && size >= 9 * sizeof(int32_t) ? reinterpret_cast<const int32_t*>(data) : nullptr;
#endif
}

const char* FilterFor(int degrees)
{
    switch (degrees) {
    case 90:
        return "transpose=clock";
    case 180:
        return "hflip,vflip";
    case 270:
        return "transpose=cclock";
    default:
        return nullptr;
    }
}
} // namespace

int UprightRotation(const AVStream* stream)
{
    const int32_t* matrix = stream ? DisplayMatrix(stream) : nullptr;
    if (!matrix)
        return 0;
    // The matrix says how far the picture is to be turned counter-clockwise.
    const double ccw = av_display_rotation_get(matrix);
    // FFmpeg returns NaN for a matrix that has no rotation, such as one with a zero column.
    if (std::isnan(ccw))
        return 0;
    // The sign flips to clockwise: -90 gives quarter 1 and 90 degrees, while +90 gives -1, which
    // the double modulo lifts to 3 and so 270.
    const int quarter = static_cast<int>(std::lround(-ccw / 90.0));
    return ((quarter % 4) + 4) % 4 * 90;
}

void RotatedGeometry(int degrees, int& w, int& h, AVRational& sampleAspect)
{
    if (degrees != 90 && degrees != 270)
        return;
    std::swap(w, h);
    // 1920x1080 at 4:3 becomes 1080x1920 at 3:4. An unknown aspect of 0/1 stays, as its inverse
    // would have a zero denominator.
    if (sampleAspect.num > 0 && sampleAspect.den > 0)
        sampleAspect = AVRational{sampleAspect.den, sampleAspect.num};
}

void CFrameRotator::Reset(int degrees)
{
    m_degrees = degrees;
    m_pGraph.reset();
    // Both contexts were freed with the graph, so the pointers must not survive it.
    m_pSource = m_pSink = nullptr;
    m_format = -1;
}

bool CFrameRotator::MakeGraph(const AVFrame* frame)
{
    m_pGraph.reset(avfilter_graph_alloc());
    m_pSource = m_pSink = nullptr;
    // Stays -1 until the graph is fully configured, so after a failure here the next Apply builds
    // anew.
    m_format = -1;
    if (!m_pGraph)
        return false;
    // One thread: the pictures are small work beside decoding, and the
    // decoding thread's priority then covers the turning too.
    m_pGraph->nb_threads = 1;
    // The filter needs a usable aspect, so unknown becomes 1:1. m_sar below keeps the frame's own
    // value, because that is what Apply compares.
    const AVRational sar = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{1, 1};
    const std::string args = "video_size=" + std::to_string(frame->width) + "x" + std::to_string(frame->height) +
                             ":pix_fmt=" + std::to_string(frame->format) + ":time_base=1/" +
                             std::to_string(AV_TIME_BASE) + ":pixel_aspect=" + std::to_string(sar.num) + "/" +
                             std::to_string(sar.den);
    if (avfilter_graph_create_filter(&m_pSource, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr,
                                     m_pGraph.get()) < 0 ||
        avfilter_graph_create_filter(&m_pSink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                     m_pGraph.get()) < 0)
        return false;
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    bool made = outputs && inputs;
    if (made) {
        // The names are seen from outside the chain: the source's open output feeds the chain's
        // "in", and its "out" feeds the sink. They are duplicated because avfilter_inout_free
        // frees them.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = m_pSource;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = m_pSink;
        made = outputs->name && inputs->name &&
               avfilter_graph_parse_ptr(m_pGraph.get(), FilterFor(m_degrees), &inputs, &outputs, nullptr) >= 0 &&
               avfilter_graph_config(m_pGraph.get(), nullptr) >= 0;
    }
    // Needed on success and failure alike; parsing updates both pointers, and null is accepted.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!made) {
        m_pGraph.reset();
        return false;
    }
    m_w = frame->width;
    m_h = frame->height;
    m_format = frame->format;
    m_sar = frame->sample_aspect_ratio;
    return true;
}

bool CFrameRotator::Apply(AVFrame* frame)
{
    if (!FilterFor(m_degrees))
        return true;
    if (!m_pGraph || frame->width != m_w || frame->height != m_h || frame->format != m_format ||
        av_cmp_q(frame->sample_aspect_ratio, m_sar) != 0) {
        if (!MakeGraph(frame)) {
            av_frame_unref(frame);
            return false;
        }
    }
    // One picture in, one out: the chain holds none back.
    const int added = av_buffersrc_add_frame_flags(m_pSource, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    // The graph holds its own reference, so the frame can be emptied. It must be, since the sink
    // overwrites it without releasing what it held.
    av_frame_unref(frame);
    if (added < 0 || av_buffersink_get_frame(m_pSink, frame) < 0) {
        av_frame_unref(frame);
        // Drops any state the failed picture left, so the next one starts with a fresh graph.
        m_pGraph.reset();
        return false;
    }
    // The pixels are upright now: nothing downstream may turn them again.
    av_frame_remove_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX);
    return true;
}
