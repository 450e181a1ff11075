#include "convert/copy_display.h"
#include "convert/display_feeder.h"
#include "engine/decoder_open.h"
#include "engine/decoder_receive.h"
#include "platform/thread_priority.h"

namespace {
// Packets and bytes that may wait for the display's decoder: about a
// second of film, and a few large keyframes.
constexpr size_t kWaitingPackets = 48;
constexpr size_t kWaitingBytes = 32u << 20;

// The display gives way to everything else, the copy's reading too (which
// itself gives way by 10 steps): the copy never waits for a picture.
constexpr int kShowingNiceSteps = 19;

// Behind, a keyframe is decoded no sooner than this after the picture
// before it was handed over: a fast copy's preview changes a few times a
// second, and at its end the copy seldom waits for a picture still being
// decoded (at worst for one).
constexpr auto kBehindPictureInterval = std::chrono::milliseconds(250);

// One decoding thread: it decodes 1080p H.264 faster than a film plays,
// and a decoder of frame threads would hold a picture per thread (memory,
// and a longer wait at the copy's end while they are let go).
constexpr int kShowingThreads = 1;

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
    Finish();
}

void CCopyDisplay::Finish()
{
    m_handoff.Abort();
    if (m_thread.joinable())
        m_thread.join();
}

void CCopyDisplay::Loop()
{
    LowerThisThreadPriority(kShowingNiceSteps);
    // Opened here, on the thread that gives way.
    if (m_pParams)
        m_pDecoder = OpenStreamDecoder(m_pParams.get(), m_timeBase, kShowingThreads);
    PacketPtr pkt(av_packet_alloc());
    if (!m_pDecoder || !m_pFrame || !pkt) {
        // Nothing to show with: the copy's packets are no longer taken.
        m_handoff.Abort();
        return;
    }
    bool holding = false; // the decoder holds packets not yet drained
    bool skipGop = false;  // behind: the rest of the GOP is not decoded
    bool restart = false;
    while (m_handoff.Take(pkt.get(), restart)) {
        const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        bool shown = true;
        if (restart) {
            // Behind: what the decoder holds comes out, then, after a pause,
            // the newest keyframe alone, its picture at once (drained rather
            // than held back for reordering); the rest of its GOP is skipped.
            if (holding)
                shown = Decode(nullptr);
            avcodec_flush_buffers(m_pDecoder.get());
            holding = false;
            skipGop = true;
            bool newer = false;
            if (shown && m_handoff.WaitUntil(m_lastHanded + kBehindPictureInterval, newer))
                return;
            // A newer keyframe came meanwhile: that one is taken next.
            if (shown && !newer) {
                shown = Decode(pkt.get()) && Decode(nullptr);
                avcodec_flush_buffers(m_pDecoder.get());
            }
        } else if (key || !skipGop) {
            // A keyframe that came while nothing was dropped: every picture
            // of its GOP again.
            skipGop = false;
            shown = Decode(pkt.get());
            holding = true;
        }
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
        if (show)
            m_lastHanded = std::chrono::steady_clock::now();
        av_frame_unref(f);
        if (Failed(status))
            return false;
    }
    return true;
}
