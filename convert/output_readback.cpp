#include "convert/output_readback.h"
#include "engine/ffmpeg_raii.h"

#include <algorithm>
#include <cstdlib>

namespace {
// How far a header's length may be from where the packets end.
constexpr int64_t kHeaderLengthToleranceUs = 1000000;
} // namespace

int64_t ReadBackEndUs(const std::string& path, bool headerTrue)
{
    AVFormatContext* opened = nullptr;
    // On failure the open frees what it allocated.
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) != 0)
        return -1;
    InputFormatPtr input(opened);
    if (avformat_find_stream_info(opened, nullptr) < 0)
        return -1;
    PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return -1;
    const int64_t start = opened->start_time != AV_NOPTS_VALUE ? opened->start_time : 0;
    int64_t endUs = 0;
    bool any = false;
    int read = 0;
    while ((read = av_read_frame(opened, pkt.get())) >= 0) {
        any = true;
        const AVStream* stream = opened->streams[pkt->stream_index];
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (ts != AV_NOPTS_VALUE) {
            const int64_t end = ts + std::max<int64_t>(pkt->duration, 0);
            endUs = std::max(endUs, av_rescale_q(end, stream->time_base, AV_TIME_BASE_Q) - start);
        }
        av_packet_unref(pkt.get());
    }
    if (read != AVERROR_EOF || !any)
        return -1;
    // A length the reader only estimated (from the bit rate) is no header's.
    const bool fromHeader = opened->duration != AV_NOPTS_VALUE &&
                            opened->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    if (headerTrue && fromHeader && std::llabs(opened->duration - endUs) > kHeaderLengthToleranceUs)
        return -1;
    return endUs;
}
