// The video thread: decode, convert, wait for the master clock, present;
// its end comes after the last picture has been shown for its duration.
#include "engine/clocks.h"
#include "engine/media_engine.h"

#include <algorithm>
#include <chrono>

namespace {
// Longest single sleep while a picture is waited for: the audio clock is
// looked at again this often (a stop wakes the sleep at once).
constexpr int64_t kWaitSliceUs = 10000;

// Video thread only: the last picture shown, for the end of the run.
struct ShownPictures {
    int64_t lastPts = AV_NOPTS_VALUE;
    int64_t lastDurationUs = 0;
};

// Waits until the master clock reaches ptsUs, never longer than a
// timeline's bound; false when a stop came.
bool WaitUntil(CMediaEngine& e, int64_t ptsUs)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::microseconds(CStreamTimeline::kBoundUs);
    for (;;) {
        const int64_t wait = PictureWaitUs(ptsUs, e.m_playClock.NowUs());
        if (wait <= 0 || std::chrono::steady_clock::now() >= giveUp)
            return !e.m_playRun.Stopping();
        if (!e.m_playRun.Sleep(std::min(wait, kWaitSliceUs)))
            return false;
    }
}

// Converts, paces and presents the decoded picture. 1: shown; 0: stopped;
// -3 conversion, -4 present failed.
int ShowPicture(CMediaEngine& e, ShownPictures& shown)
{
    if (!e.ConvertPicture(e.m_srcPicture, e.m_dispPicture, e.m_dispScaler.Current(), e.m_srcH, e.m_dispRect))
        return -3;
    const int64_t pts = e.m_srcPicturePts;
    if (!WaitUntil(e, pts))
        return 0;
    bool presented = false;
    if (!e.PresentPicture(&e.m_dispPicture, &presented) || !presented)
        return -4;
    e.m_presentLog.Note(pts);
    ++e.m_presentedPictures;
    if (shown.lastPts != AV_NOPTS_VALUE && pts > shown.lastPts)
        shown.lastDurationUs = pts - shown.lastPts;
    else if (shown.lastPts == AV_NOPTS_VALUE)
        shown.lastDurationUs = e.VideoFrameDurationUs();
    shown.lastPts = std::max(pts, shown.lastPts == AV_NOPTS_VALUE ? pts : shown.lastPts);
    NotePlayPosition(e, pts);
    return 1;
}

// Shows every picture the packets sent so far decode to. 1 when all were
// shown; a picture that does not decode is skipped.
int ShowDecodedPictures(CMediaEngine& e, ShownPictures& shown, bool gotPicture)
{
    while (gotPicture) {
        const int result = ShowPicture(e, shown);
        if (result != 1)
            return result;
        if (!e.ReceiveVideoPicture(gotPicture))
            return 1;
    }
    return 1;
}

int PlayVideo(CMediaEngine& e)
{
    PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return -1;
    ShownPictures shown;
    for (;;) {
        bool gotPicture = false;
        const int got = e.m_videoQueue.Get(pkt.get());
        if (got == CPacketQueue::kAborted)
            return 0;
        if (got == CPacketQueue::kEnd) {
            // The pictures the decoder holds back are shown, and the last
            // one stays up for its duration.
            e.DecodeVideoPacket(nullptr, gotPicture);
            const int result = ShowDecodedPictures(e, shown, gotPicture);
            if (result != 1)
                return result;
            if (shown.lastPts != AV_NOPTS_VALUE && !WaitUntil(e, shown.lastPts + shown.lastDurationUs))
                return 0;
            return 1;
        }
        // A packet that does not decode (damaged data) is skipped; the
        // decoder finds its way back at the next keyframe.
        const bool decoded = e.DecodeVideoPacket(pkt.get(), gotPicture);
        av_packet_unref(pkt.get());
        if (!decoded)
            continue;
        const int result = ShowDecodedPictures(e, shown, gotPicture);
        if (result != 1)
            return result;
    }
}
} // namespace

int CMediaEngine::VideoThread(void* engineArg)
{
    auto* e = static_cast<CMediaEngine*>(engineArg);
    if (!e)
        return 0;
    // The run was set up by StartPlayback, before this thread existed.
    int status = 0;
    if (e->m_playRun.PlaysVideo())
        status = PlayVideo(*e);
    // Nothing more is taken from the queue: a reader waiting for room goes on.
    e->m_videoQueue.Abort();
    e->m_playRun.VideoEnded();
    return status;
}
