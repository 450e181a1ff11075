// Reading the input's packets past damaged regions.
#include "engine/media_input.h"

namespace {
// Read errors in a row after which the input counts as unreadable: a
// demuxer that keeps failing without moving on would otherwise spin.
constexpr int kMaxFailuresInRow = 1000;
} // namespace

int CMediaInput::ReadPacket(AVPacket* pkt)
{
    AVFormatContext* input = m_pInFmtCtx.get();
    if (!input || !pkt)
        return -1;
    // What the open read from an input that cannot go back comes first.
    if (!m_keptPackets.empty()) {
        av_packet_move_ref(pkt, m_keptPackets.front().get());
        m_keptPackets.pop_front();
        return 1;
    }
    return ReadDemuxedPacket(pkt);
}

int CMediaInput::ReadDemuxedPacket(AVPacket* pkt)
{
    AVFormatContext* input = m_pInFmtCtx.get();
    if (!input || !pkt)
        return -1;
    int64_t lastPos = -1;
    for (int failures = 0; failures < kMaxFailuresInRow; ++failures) {
        const int read = av_read_frame(input, pkt);
        if (read >= 0)
            return 1;
        if (read == AVERROR_EOF || (input->pb && avio_feof(input->pb)))
            return 0;
        if (read == AVERROR_EXIT || read == AVERROR(ENOMEM))
            return -1;
        // Damaged data: the demuxer resyncs on the next read. An I/O error
        // that does not move the position is not going away.
        const int64_t pos = input->pb ? avio_tell(input->pb) : -1;
        if (read == AVERROR(EIO) && pos == lastPos)
            return -1;
        lastPos = pos;
    }
    return -1;
}
