// The video thread: decode, convert, wait for the master clock, present;
// its end comes after the last picture has been shown for its duration.
#include "engine/clocks.h"
#include "engine/media_engine.h"
#include "playback/playback.h"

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

// How far showing the pictures got: on, or stopped (the run's stop or a
// failure, which status names).
struct Shown {
    bool goOn = true;
    CRunStatus status = CRunStatus::Done;
};
constexpr Shown kGoOn{true, CRunStatus::Done};
constexpr Shown kStopped{false, CRunStatus::Done};
Shown FailedWith(CRunStatus status)
{
    return Shown{false, status};
}

// Waits until the master clock reaches ptsUs, never longer than a
// timeline's bound; false when a stop came.
bool WaitUntil(CPlayback& run, int64_t ptsUs)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::microseconds(CStreamTimeline::kBoundUs);
    for (;;) {
        const int64_t wait = PictureWaitUs(ptsUs, run.m_playClock.NowUs());
        if (wait <= 0 || std::chrono::steady_clock::now() >= giveUp)
            return !run.m_playRun.Stopping();
        if (!run.m_playRun.Sleep(std::min(wait, kWaitSliceUs)))
            return false;
    }
}

// Converts, paces and presents the decoded picture.
Shown ShowPicture(CMediaEngine& e, CPlayback& run, ShownPictures& shown)
{
    if (!e.ScaleToDisplay())
        return FailedWith(CRunStatus::DisplayScaleFailed);
    const int64_t pts = e.PicturePts();
    if (!WaitUntil(run, pts))
        return kStopped;
    bool presented = false;
    if (!e.PresentDisplayPicture(&presented) || !presented)
        return FailedWith(CRunStatus::DisplayFailed);
    e.NotePresented(pts);
    if (shown.lastPts != AV_NOPTS_VALUE && pts > shown.lastPts)
        shown.lastDurationUs = pts - shown.lastPts;
    else if (shown.lastPts == AV_NOPTS_VALUE)
        shown.lastDurationUs = e.VideoFrameDurationUs();
    shown.lastPts = std::max(pts, shown.lastPts == AV_NOPTS_VALUE ? pts : shown.lastPts);
    NotePlayPosition(e, pts);
    return kGoOn;
}

// Shows every picture the packets sent so far decode to; a picture that
// does not decode is skipped.
Shown ShowDecodedPictures(CMediaEngine& e, CPlayback& run, ShownPictures& shown, bool gotPicture)
{
    while (gotPicture) {
        const Shown result = ShowPicture(e, run, shown);
        if (!result.goOn)
            return result;
        if (!e.ReceiveVideoPicture(gotPicture))
            return kGoOn;
    }
    return kGoOn;
}

// Plays the video to its end, a stop (Done either way) or a failure.
CRunStatus PlayVideo(CMediaEngine& e, CPlayback& run)
{
    PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return CRunStatus::StepFailed;
    ShownPictures shown;
    for (;;) {
        bool gotPicture = false;
        const int got = run.m_videoQueue.Get(pkt.get());
        if (got == CPacketQueue::kAborted)
            return CRunStatus::Done;
        if (got == CPacketQueue::kEnd) {
            // The pictures the decoder holds back are shown, and the last
            // one stays up for its duration.
            e.DecodeVideoPacket(nullptr, gotPicture);
            const Shown result = ShowDecodedPictures(e, run, shown, gotPicture);
            if (!result.goOn)
                return result.status;
            if (shown.lastPts != AV_NOPTS_VALUE)
                WaitUntil(run, shown.lastPts + shown.lastDurationUs);
            return CRunStatus::Done;
        }
        // A packet that does not decode (damaged data) is skipped; the
        // decoder finds its way back at the next keyframe.
        const bool decoded = e.DecodeVideoPacket(pkt.get(), gotPicture);
        av_packet_unref(pkt.get());
        if (!decoded)
            continue;
        const Shown result = ShowDecodedPictures(e, run, shown, gotPicture);
        if (!result.goOn)
            return result.status;
    }
}
} // namespace

int CMediaEngine::VideoThread(void* engineArg)
{
    auto* e = static_cast<CMediaEngine*>(engineArg);
    if (!e || !e->m_pPlayback)
        return static_cast<int>(CRunStatus::StepFailed);
    CPlayback& run = *e->m_pPlayback;
    // The run was set up by StartPlayback, before this thread existed.
    CRunStatus status = CRunStatus::Done;
    if (run.m_playRun.PlaysVideo())
        status = PlayVideo(*e, run);
    // The failure is the run's before its end is: the reader reports it.
    run.m_playRun.Fail(status);
    // Nothing more is taken from the queue: a reader waiting for room goes on.
    run.m_videoQueue.Abort();
    run.m_playRun.VideoEnded();
    return static_cast<int>(status);
}
