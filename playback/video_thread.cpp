// The video thread: decode, convert, wait for the master clock, present;
// its end comes after the last picture has been shown for its duration.
// A flush mark (a seek) starts the decoder afresh; the pictures before the
// seek's target are decoded but not shown. While paused it waits.
#include "engine/clocks.h"
#include "playback/playback.h"

#include <algorithm>
#include <chrono>

namespace {
// Longest single sleep while a picture is waited for: the audio clock is
// looked at again this often (a stop wakes the sleep at once).
constexpr int64_t kWaitSliceUs = 10000;

// Video thread only: the last picture shown, for the end of the run, and
// the seek the pictures in hand belong to.
struct ShownPictures {
    int64_t lastPts = AV_NOPTS_VALUE;
    int64_t lastDurationUs = 0;
    // The seek whose mark came last (0: the run's start).
    uint32_t serial = 0;
    // Pictures before this are not shown (AV_NOPTS_VALUE: none); dropped
    // once a picture of the seek went up.
    int64_t dropBeforeUs = AV_NOPTS_VALUE;
    // A picture of the seek was decoded and dropped as before its target:
    // when nothing at or after the target comes, the end shows it.
    bool heldBack = false;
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

// What became of a wait for the picture's time.
enum class Due { Now, Stopped, Superseded };

// Waits until the master clock reaches ptsUs, never longer than a
// timeline's bound, and while the run is paused. The first picture of a
// seek (landing) goes up at once while paused. Superseded: a later seek
// was carried out; the picture is not shown.
Due WaitUntil(CPlayback& run, int64_t ptsUs, uint32_t serial, bool landing = false)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::microseconds(CStreamTimeline::kBoundUs);
    for (;;) {
        if (run.m_playRun.Stopping())
            return Due::Stopped;
        if (run.m_playRun.Serial() != serial)
            return Due::Superseded;
        if (run.m_playRun.Paused()) {
            if (landing)
                return Due::Now;
            if (!run.m_playRun.WaitWhilePaused(serial))
                return Due::Stopped;
            continue;
        }
        const int64_t wait = PictureWaitUs(ptsUs, run.m_playClock.NowUs());
        if (wait <= 0 || std::chrono::steady_clock::now() >= giveUp)
            return Due::Now;
        if (!run.m_playRun.Sleep(std::min(wait, kWaitSliceUs)))
            return Due::Stopped;
    }
}

// Converts, paces and presents the decoded picture; one of before the
// seek's target, or of before a later seek, is left out.
Shown ShowPicture(CPlayback& run, ShownPictures& shown, bool atTheEnd = false)
{
    const int64_t pts = run.m_input.PicturePts();
    const bool landing = shown.dropBeforeUs != AV_NOPTS_VALUE;
    if (landing && !atTheEnd && pts != AV_NOPTS_VALUE && pts < shown.dropBeforeUs) {
        shown.heldBack = true;
        return kGoOn;
    }
    if (!run.m_area.ScaleToDisplay())
        return FailedWith(CRunStatus::DisplayScaleFailed);
    const Due due = WaitUntil(run, pts, shown.serial, landing);
    if (due == Due::Stopped)
        return kStopped;
    if (due == Due::Superseded)
        return kGoOn;
    bool presented = false;
    if (!run.m_area.PresentDisplayPicture(&presented) || !presented)
        return FailedWith(CRunStatus::DisplayFailed);
    run.m_record.NotePresented(pts);
    if (shown.lastPts != AV_NOPTS_VALUE && pts > shown.lastPts)
        shown.lastDurationUs = pts - shown.lastPts;
    else if (shown.lastPts == AV_NOPTS_VALUE)
        shown.lastDurationUs = run.m_input.VideoFrameDurationUs();
    shown.lastPts = std::max(pts, shown.lastPts == AV_NOPTS_VALUE ? pts : shown.lastPts);
    shown.dropBeforeUs = AV_NOPTS_VALUE;
    shown.heldBack = false;
    NotePlayPosition(run.m_record, run.m_input, pts);
    return kGoOn;
}

// Shows every picture the packets sent so far decode to; a picture that
// does not decode is skipped.
Shown ShowDecodedPictures(CPlayback& run, ShownPictures& shown, bool gotPicture)
{
    while (gotPicture) {
        const Shown result = ShowPicture(run, shown);
        if (!result.goOn)
            return result;
        if (!run.m_input.ReceiveVideoPicture(gotPicture))
            return kGoOn;
    }
    return kGoOn;
}

// The mark of a seek: the decoder starts afresh at its target.
void BeginSeek(CMediaInput& input, ShownPictures& shown, const CSeekMark& mark)
{
    input.RestartVideoDecoding(mark.targetUs);
    shown = ShownPictures{};
    shown.serial = mark.serial;
    shown.dropBeforeUs = mark.targetUs;
}

// The end of the stream as the last seek left it: the pictures the decoder
// holds back are shown, and the last one stays up for its duration. A seek
// to where no picture follows shows the last one before it. Then the
// stream's end counts for the run.
Shown PlayOutTheEnd(CPlayback& run, ShownPictures& shown)
{
    bool gotPicture = false;
    run.m_input.DecodeVideoPacket(nullptr, gotPicture);
    Shown result = ShowDecodedPictures(run, shown, gotPicture);
    if (!result.goOn)
        return result;
    if (shown.heldBack && run.m_playRun.Serial() == shown.serial) {
        result = ShowPicture(run, shown, true);
        if (!result.goOn)
            return result;
    }
    if (shown.lastPts != AV_NOPTS_VALUE) {
        const Due due = WaitUntil(run, shown.lastPts + shown.lastDurationUs, shown.serial);
        if (due == Due::Stopped)
            return kStopped;
    }
    run.m_playRun.VideoEnded(shown.serial);
    return kGoOn;
}

// Plays the video until a stop (Done) or a failure; after its end it waits
// for a seek that brings it back.
CRunStatus PlayVideo(CPlayback& run)
{
    PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return CRunStatus::StepFailed;
    ShownPictures shown;
    for (;;) {
        CSeekMark mark;
        int got = run.m_videoQueue.Get(pkt.get(), &mark);
        if (got == CPacketQueue::kEnd) {
            const Shown result = PlayOutTheEnd(run, shown);
            if (!result.goOn)
                return result.status;
            got = run.m_videoQueue.WaitForFlush(&mark);
        }
        if (got == CPacketQueue::kAborted)
            return CRunStatus::Done;
        if (got == CPacketQueue::kFlush) {
            BeginSeek(run.m_input, shown, mark);
            continue;
        }
        // Packets of before a seek that was carried out are not decoded:
        // its mark follows them.
        if (run.m_playRun.Serial() != shown.serial) {
            av_packet_unref(pkt.get());
            continue;
        }
        // A packet that does not decode (damaged data) is skipped; the
        // decoder finds its way back at the next keyframe.
        bool gotPicture = false;
        const bool decoded = run.m_input.DecodeVideoPacket(pkt.get(), gotPicture);
        av_packet_unref(pkt.get());
        if (!decoded)
            continue;
        const Shown result = ShowDecodedPictures(run, shown, gotPicture);
        if (!result.goOn)
            return result.status;
    }
}
} // namespace

int CPlayback::VideoThread(void* runArg)
{
    if (!runArg)
        return static_cast<int>(CRunStatus::StepFailed);
    CPlayback& run = *static_cast<CPlayback*>(runArg);
    // The run was set up by StartPlayback, before this thread existed.
    CRunStatus status = CRunStatus::Done;
    if (run.m_playRun.PlaysVideo())
        status = PlayVideo(run);
    // The failure is the run's before its end is: the reader reports it.
    run.m_playRun.Fail(status);
    // Nothing more is taken from the queue: a reader waiting for room goes on.
    run.m_videoQueue.Abort();
    run.m_playRun.VideoEnded();
    return static_cast<int>(status);
}
