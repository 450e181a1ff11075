// The video thread: decode, convert, wait for the master clock, present;
// its end comes after the last picture has been shown for its duration
// (up to Out in a part, whose pictures from Out on are not shown). A flush
// mark (a seek) starts the decoder afresh; the pictures before the seek's
// landing are decoded but not shown. While paused it waits, and takes the
// picture steps asked for.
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
    // The picture on screen, which a step back goes from.
    int64_t onScreenPts = AV_NOPTS_VALUE;
    // The seek whose mark came last (0: the run's start) and what it asked.
    uint32_t serial = 0;
    CSeekRequest request;
    // The seek's target while it has not landed (AV_NOPTS_VALUE: landed);
    // the pictures before it are not shown.
    int64_t dropBeforeUs = AV_NOPTS_VALUE;
    // A picture of the seek was decoded and held back as before its target
    // (heldPts); held: it was scaled into the display picture, to go up
    // when the next picture shows that it is the one to land on (or when
    // nothing follows).
    bool heldBack = false;
    bool held = false;
    int64_t heldPts = AV_NOPTS_VALUE;
    // The seek landed past the picture it asked for: the input is moved
    // further back, and the pictures until then are dropped. The count of
    // failed seeks when that was asked: a refusal shows what there is.
    bool furtherBack = false;
    int failedSeeks = 0;
    // A picture at or past the part's Out was decoded: the part has ended.
    bool pastOut = false;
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

// What the picture waited for is: the first of a seek (it goes up at once
// while paused), one after it (a step forward lets it up while paused), or
// the end of the stream after the last picture.
enum class Waited { Landing, Picture, End };

void WakeReader(CPlayback& run)
{
    run.m_videoQueue.WakeProducer();
    run.m_audioQueue.WakeProducer();
}

// A step back from the picture on screen: a seek for the last picture
// before it. Nothing at the part's first picture, or without a time.
void StepBack(CPlayback& run, const ShownPictures& shown)
{
    const int64_t from = shown.onScreenPts;
    if (from == AV_NOPTS_VALUE || (run.m_range.inUs != AV_NOPTS_VALUE && from <= run.m_range.inUs))
        return;
    run.m_playRun.RequestSeek(CSeekRequest{from, CLanding::Before});
    WakeReader(run);
}

// Waits until the master clock reaches ptsUs, never longer than a
// timeline's bound, and while the run is paused; while paused, takes the
// picture steps asked for. Superseded: a later seek was carried out; the
// picture is not shown.
Due WaitUntil(CPlayback& run, int64_t ptsUs, const ShownPictures& shown, Waited waited = Waited::Picture)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::microseconds(CStreamTimeline::kBoundUs);
    // The run hands out a step only while no seek is asked for or under
    // way: after a step back, the next one goes from where it landed.
    const bool steps = waited != Waited::Landing;
    for (;;) {
        if (run.m_playRun.Stopping())
            return Due::Stopped;
        if (run.m_playRun.Serial() != shown.serial)
            return Due::Superseded;
        if (run.m_playRun.Paused()) {
            if (waited == Waited::Landing)
                return Due::Now;
            if (const std::optional<bool> forward = steps ? run.m_playRun.TakeStep(shown.serial) : std::nullopt) {
                // At the end there is no next picture: the step does nothing.
                if (*forward && waited == Waited::Picture)
                    return Due::Now;
                if (!*forward)
                    StepBack(run, shown);
                continue;
            }
            if (!run.m_playRun.WaitWhilePaused(shown.serial, steps))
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

// Paces and presents the display picture (scaled from the decoded one
// unless it holds a picture already) as the picture at pts.
Shown Present(CPlayback& run, ShownPictures& shown, int64_t pts, bool scaled = false)
{
    if (!scaled && !run.m_area.ScaleToDisplay())
        return FailedWith(CRunStatus::DisplayScaleFailed);
    const bool landing = shown.dropBeforeUs != AV_NOPTS_VALUE;
    const Due due = WaitUntil(run, pts, shown, landing ? Waited::Landing : Waited::Picture);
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
    shown.onScreenPts = pts;
    shown.dropBeforeUs = AV_NOPTS_VALUE;
    shown.heldBack = shown.held = false;
    NotePlayPosition(run.m_record, run.m_input, pts);
    return kGoOn;
}

// Where a picture of a seek that has not landed stands: before the picture
// to land on, the one to land on, or the first past it (the one to land on
// was the last before it).
enum class Place { Early, On, Beyond };
Place PlaceOf(const ShownPictures& shown, int64_t pts)
{
    const int64_t target = shown.dropBeforeUs;
    if (pts < target)
        return Place::Early;
    switch (shown.request.landing) {
    case CLanding::AtOrAfter:
        return Place::On;
    case CLanding::AtOrBefore:
        return pts == target ? Place::On : Place::Beyond;
    case CLanding::Before:
        break;
    }
    return Place::Beyond;
}

// A picture before the one to land on: kept in the display picture when it
// may be the one (a landing on an earlier picture, or a part whose pictures
// past Out would overwrite the decoded one).
Shown HoldBack(CPlayback& run, ShownPictures& shown, int64_t pts)
{
    shown.heldBack = true;
    shown.heldPts = pts;
    shown.held = shown.request.landing != CLanding::AtOrAfter || run.m_range.outUs != AV_NOPTS_VALUE;
    if (shown.held && !run.m_area.ScaleToDisplay())
        return FailedWith(CRunStatus::DisplayScaleFailed);
    return kGoOn;
}

// The held-back picture goes up as the seek's landing.
Shown PresentHeld(CPlayback& run, ShownPictures& shown)
{
    return Present(run, shown, shown.heldPts, shown.held);
}

// The first picture of a seek for an earlier picture came past it with
// none before: the input is moved further back (never before its start).
// False when it stands at its start already, or another seek came.
bool AskFurtherBack(CPlayback& run, ShownPictures& shown)
{
    const int64_t startUs = run.m_input.InputStartUs();
    if (shown.request.landing == CLanding::AtOrAfter || shown.request.InputPositionUs(startUs) <= startUs)
        return false;
    const CSeekRequest again = shown.request.FurtherBack(startUs);
    shown.failedSeeks = run.m_playRun.SeeksFailed();
    if (!run.m_playRun.RequestSeekAfter(shown.serial, again))
        return false;
    shown.furtherBack = true;
    WakeReader(run);
    return true;
}

// Converts, paces and presents the decoded picture; one of before the
// seek's landing, of before a later seek, or at or past the part's Out is
// left out.
Shown ShowPicture(CPlayback& run, ShownPictures& shown)
{
    const int64_t pts = run.m_input.PicturePts();
    if (run.m_range.outUs != AV_NOPTS_VALUE && pts != AV_NOPTS_VALUE && pts >= run.m_range.outUs) {
        if (!shown.pastOut) {
            shown.pastOut = true;
            run.m_playRun.PassedOut(true, shown.serial);
            WakeReader(run);
        }
        return kGoOn;
    }
    if (shown.dropBeforeUs != AV_NOPTS_VALUE && pts != AV_NOPTS_VALUE) {
        if (shown.furtherBack) {
            // Until the seek further back comes; a refusal shows this one.
            if (run.m_playRun.SeeksFailed() == shown.failedSeeks)
                return kGoOn;
            shown.furtherBack = false;
            return Present(run, shown, pts);
        }
        switch (PlaceOf(shown, pts)) {
        case Place::Early:
            return HoldBack(run, shown, pts);
        case Place::On:
            break;
        case Place::Beyond:
            if (shown.held) {
                // The held picture was the one: it goes up, and this one
                // follows as the next picture.
                const Shown result = PresentHeld(run, shown);
                if (!result.goOn || shown.dropBeforeUs != AV_NOPTS_VALUE)
                    return result;
            } else if (AskFurtherBack(run, shown)) {
                return kGoOn;
            }
            break;
        }
    }
    return Present(run, shown, pts);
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
void BeginSeek(CPlayback& run, ShownPictures& shown, const CSeekMark& mark)
{
    run.m_input.RestartVideoDecoding(mark.targetUs);
    shown = ShownPictures{};
    shown.serial = mark.serial;
    shown.request = run.m_playRun.RequestOf(mark.serial);
    shown.dropBeforeUs = mark.targetUs;
}

// The end of the stream as the last seek left it (or the part's Out): the
// pictures the decoder holds back are shown, and the last one stays up for
// its duration, never past Out. A seek to where no picture follows shows
// the last one before it. Then the stream's end counts for the run.
Shown PlayOutTheEnd(CPlayback& run, ShownPictures& shown)
{
    bool gotPicture = false;
    run.m_input.DecodeVideoPacket(nullptr, gotPicture);
    Shown result = ShowDecodedPictures(run, shown, gotPicture);
    if (!result.goOn)
        return result;
    if (shown.heldBack && run.m_playRun.Serial() == shown.serial) {
        result = PresentHeld(run, shown);
        if (!result.goOn)
            return result;
    }
    const int64_t outUs = run.m_range.outUs;
    if (shown.lastPts != AV_NOPTS_VALUE) {
        int64_t endUs = shown.lastPts + shown.lastDurationUs;
        if (outUs != AV_NOPTS_VALUE && (shown.pastOut || endUs > outUs))
            endUs = outUs;
        const Due due = WaitUntil(run, endUs, shown, Waited::End);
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
            BeginSeek(run, shown, mark);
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
