#include "convert/copy_display.h"
#include "convert/display_feeder.h"
#include "engine/decoder_open.h"
#include "engine/decoder_receive.h"
#include "platform/thread_priority.h"

#include <algorithm>

namespace {
// Packets and bytes that may wait for the display's decoder: about a
// second of film, and a few large keyframes.
constexpr size_t kWaitingPackets = 48;
constexpr size_t kWaitingBytes = 32u << 20;

// The display gives way to everything else, the copy's reading too (which
// itself gives way by 10 steps): the copy never waits for a picture.
constexpr int kShowingNiceSteps = 19;

// Decoder threads: enough to keep up with a copy that goes at the film's
// pace, few enough to leave the copy and the screen their cores.
int ShowingThreads()
{
    return std::clamp(UsableProcessors() / 2, 1, 4);
}

bool Showable(const AVFrame* f)
{
    return f->width > 0 && f->height > 0 && f->format >= 0 && f->data[0] && !(f->flags & AV_FRAME_FLAG_CORRUPT);
}
} // namespace

CCopyDisplay::CCopyDisplay(const AVStream* stream, int rotation, const CCutRange& cut, CDisplayFeeder& feeder)
    : m_handoff(kWaitingPackets, kWaitingBytes), m_pParams(avcodec_parameters_alloc()),
      m_timeBase(stream->time_base), m_cut(cut), m_feeder(feeder), m_pFrame(av_frame_alloc()), m_rotator(rotation)
{
    if (m_pParams && avcodec_parameters_copy(m_pParams.get(), stream->codecpar) < 0)
        m_pParams.reset();
    m_thread = std::thread([this] { Loop(); });
}

CCopyDisplay::~CCopyDisplay()
{
    m_handoff.Abort();
    if (m_thread.joinable())
        m_thread.join();
}

void CCopyDisplay::Finish(bool endOfInput)
{
    if (endOfInput)
        m_handoff.End();
    else
        m_handoff.Abort();
    if (m_thread.joinable())
        m_thread.join();
}

void CCopyDisplay::Loop()
{
    LowerThisThreadPriority(kShowingNiceSteps);
    // Opened here, so that its threads give way too.
    if (m_pParams)
        m_pDecoder = OpenStreamDecoder(m_pParams.get(), m_timeBase, ShowingThreads());
    PacketPtr pkt(av_packet_alloc());
    if (!m_pDecoder || !m_pFrame || !pkt) {
        // Nothing to show with: the copy's packets are no longer taken.
        m_handoff.Abort();
        return;
    }
    bool holding = false; // the decoder holds packets not yet drained
    for (;;) {
        bool restart = false;
        const CGopHandoff::Taken taken = m_handoff.Take(pkt.get(), restart);
        if (taken == CGopHandoff::Taken::kAborted)
            return;
        // At the end, and before a keyframe that skips what the decoder was
        // in the middle of, the pictures it still holds back for reordering
        // (or on its frame threads) come out: a decoder that falls behind
        // shows at least the keyframe of each GOP it starts.
        bool shown = true;
        if (holding && (restart || taken == CGopHandoff::Taken::kEnd)) {
            shown = Decode(nullptr);
            avcodec_flush_buffers(m_pDecoder.get());
            holding = false;
        }
        if (taken == CGopHandoff::Taken::kEnd)
            return;
        shown = shown && Decode(pkt.get());
        holding = true;
        av_packet_unref(pkt.get());
        if (!shown) {
            m_handoff.Abort();
            return;
        }
    }
}

// A packet that does not decode is skipped, as is a picture that cannot be
// turned upright or lies outside the part.
bool CCopyDisplay::Decode(const AVPacket* pkt)
{
    avcodec_send_packet(m_pDecoder.get(), pkt);
    while (ReceiveDecodedFrame(m_pDecoder.get(), m_pFrame.get()) >= 0) {
        AVFrame* f = m_pFrame.get();
        const int64_t pts = f->best_effort_timestamp;
        const int64_t ptsUs = pts != AV_NOPTS_VALUE ? av_rescale_q(pts, m_timeBase, AV_TIME_BASE_Q) : AV_NOPTS_VALUE;
        const bool inPart = ptsUs == AV_NOPTS_VALUE ||
                            ((m_cut.inUs == AV_NOPTS_VALUE || ptsUs >= m_cut.inUs) &&
                             (m_cut.outUs == AV_NOPTS_VALUE || ptsUs < m_cut.outUs));
        const bool show = inPart && Showable(f) && m_rotator.Apply(f);
        const CRunStatus status = show ? m_feeder.Show(f) : CRunStatus::Done;
        av_frame_unref(f);
        if (Failed(status))
            return false;
    }
    return true;
}
