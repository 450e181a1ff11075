// The reader thread: packets of the input into the two queues, the end
// markers after the last one (or once the players of a part have reached
// Out), the seeks asked for (a flush mark into each queue) and the one to In
// that a part begins with, and the end of the run once every played stream
// has reached its end.
#include "engine/clocks.h"
#include "engine/io_interrupt.h"
#include "playback/audio_switch.h"
#include "playback/playback.h"

namespace {
// While paused, the sound is not taken: the audio queue may then hold this
// many packets, so that the pictures that steps ask for can still be read
// past it.
constexpr int kPausedAudioRoom = 40 * CPacketQueue::kMaxCount;

// The streams the reader still feeds: a player that has ended early for
// good (it failed) takes nothing more.
struct Fed {
    bool video;
    bool audio;
    int audioStream; // the soundtrack played
};

// Carries out the seek asked for (its target within the input's start and
// end): the input moves, the clock restarts at the target and each played
// queue gets a flush mark in place of what it held. False when the input
// refused; the run goes on from where it was.
bool SeekTo(CPlayback& run, Fed& fed, const CSeekRequest& request)
{
    const int64_t targetUs = request.targetUs;
    if (!run.m_input.Seek(request.InputPositionUs(run.m_input.InputStartUs()))) {
        run.m_playRun.SeekFailed();
        return false;
    }
    const bool videoLive = fed.video && !run.m_videoQueue.Aborted();
    const bool audioLive = fed.audio && !run.m_audioQueue.Aborted();
    // The streams play again before their marks go out, so that an end
    // reached after the mark counts; the clock restarts first, so that the
    // players never see it stand before the target once they have the mark.
    const uint32_t serial = run.m_playRun.BeginSeek(videoLive, audioLive, request);
    run.m_playClock.Restart(targetUs, serial, audioLive);
    // A soundtrack asked for starts with the seek.
    if (audioLive)
        OfferAudioSwitch(run, fed.audioStream, serial);
    if (videoLive)
        run.m_videoQueue.PutFlush(CSeekMark{targetUs, serial});
    if (audioLive)
        run.m_audioQueue.PutFlush(CSeekMark{targetUs, serial});
    // The run stands at the target now: a further step counts from there.
    NotePlayPosition(run.m_record, run.m_input, targetUs);
    return true;
}

// Reads until the end of the input, a failure past which nothing can be
// read (InputFailed), or a stop; carries out the seeks asked for on the
// way.
CRunStatus ReadPackets(CPlayback& run, Fed& fed)
{
    PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return CRunStatus::StepFailed;
    // A part ends once its players have reached Out: what is read after that
    // is never shown.
    const auto seekAsked = [&run] { return run.m_playRun.SeekPending() || run.m_playRun.AllPassedOut(); };
    for (;;) {
        if (!ReadFlag(run.m_csRead, run.m_bReading) || run.m_playRun.Stopping())
            return CRunStatus::Done;
        if (const std::optional<CSeekRequest> request = run.m_playRun.TakeSeek())
            SeekTo(run, fed, *request);
        if (run.m_playRun.AllPassedOut())
            return CRunStatus::Done;
        const int read = run.m_input.ReadPacket(pkt.get());
        if (read == 0)
            return CRunStatus::Done;
        // A read cut off by the stop is no failure.
        if (read < 0)
            return run.m_playRun.Stopping() || InputInterrupted(run.m_record) ? CRunStatus::Done : CRunStatus::InputFailed;
        CPacketQueue* queue = nullptr;
        if (fed.video && pkt->stream_index == run.m_input.VideoStreamIndex())
            queue = &run.m_videoQueue;
        else if (fed.audio && pkt->stream_index == fed.audioStream)
            queue = &run.m_audioQueue;
        // Put waits for room as long as the player needs; it returns 0 when
        // the run was stopped, that stream's player has ended early (its
        // packets are dropped from then on), a seek was asked for or a
        // part's players have reached Out. The packet is one of before the
        // seek, unless the input refuses it: then it is queued after all.
        // While paused with pictures to step through, the audio queue takes
        // more than its bound (a pause that comes while the reader waits for
        // room wakes it).
        bool queued = false;
        while (queue) {
            const bool audio = queue == &run.m_audioQueue;
            const bool roomy = audio && fed.video && run.m_playRun.Paused();
            const auto giveUp = [&] { return seekAsked() || (audio && !roomy && fed.video && run.m_playRun.Paused()); };
            if ((queued = queue->Put(pkt.get(), giveUp, roomy ? kPausedAudioRoom : CPacketQueue::kMaxCount)))
                break;
            if (!roomy && audio && fed.video && run.m_playRun.Paused() && !seekAsked() && !queue->Aborted() &&
                !run.m_playRun.Stopping())
                continue;
            const std::optional<CSeekRequest> request = run.m_playRun.TakeSeek();
            if (!request || SeekTo(run, fed, *request))
                break;
        }
        av_packet_unref(pkt.get());
        if (queue && !queued) {
            if (run.m_playRun.Stopping())
                return CRunStatus::Done;
            if (queue->Aborted())
                (queue == &run.m_videoQueue ? fed.video : fed.audio) = false;
        }
    }
}

// After the input's end (or its failure): waits for the run's end, and
// carries out the seeks asked for until then. True when a seek moved the
// input and the reading goes on.
bool WaitAtTheEnd(CPlayback& run, Fed& fed, bool canSeek)
{
    for (;;) {
        if (!canSeek) {
            run.m_playRun.WaitForEnd();
            return false;
        }
        if (run.m_playRun.WaitForEndOrSeek() != CPlayRun::EndWait::Seek)
            return false;
        const std::optional<CSeekRequest> request = run.m_playRun.TakeSeek();
        if (request && SeekTo(run, fed, *request))
            return true;
    }
}
} // namespace

int CPlayback::ReadThread(void* runArg)
{
    if (!runArg)
        return static_cast<int>(CRunStatus::StepFailed);
    CPlayback& run = *static_cast<CPlayback*>(runArg);
    // The run flags were raised by StartPlayback, before this thread existed.
    Fed fed{run.m_playRun.PlaysVideo(), run.m_playRun.PlaysAudio(), run.m_input.AudioStreamIndex()};
    const bool plays = fed.video || fed.audio;
    // A part begins at In: the input moves to the keyframe before it, and
    // the picture shown at In goes up first. An input that cannot be moved
    // to a time (a FIFO, a raw stream) plays from its start.
    const int64_t inUs = run.m_range.inUs;
    if (plays && inUs != AV_NOPTS_VALUE && inUs > run.m_input.InputStartUs() && run.m_input.CanSeekByTime())
        SeekTo(run, fed, CSeekRequest{inUs, CLanding::AtOrBefore});
    for (bool reading = plays; reading;) {
        const CRunStatus read = ReadPackets(run, fed);
        run.m_playRun.Fail(read);
        // Whatever ended the reading, the players take it as the end of
        // their streams: what is queued still plays. An input that failed is
        // not sought any more.
        run.m_videoQueue.PutEnd();
        run.m_audioQueue.PutEnd();
        reading = WaitAtTheEnd(run, fed, !Failed(read));
    }
    if (!plays)
        run.m_playRun.WaitForEnd();
    // The players that wait for a seek after their end go.
    run.m_videoQueue.Abort();
    run.m_audioQueue.Abort();

    // The run is over: the device is closed (its callback has returned for
    // good), the run's status and report are kept, then the run flags drop
    // and the run's one message goes out.
    run.CloseAudioDevice();
    const CRunStatus status = run.m_playRun.Status();
    run.m_record.playStatus = status;
    if (Failed(status))
        ReportPlayEnd(run.m_record, status);
    WriteFlag(run.m_csPlay, run.m_bPlaying, false);
    WriteFlag(run.m_csRead, run.m_bReading, false);
    PostMessage(run.m_area.NotifyTarget(), WM_PLAY_FINISHED, run.m_playRunNumber);
    return static_cast<int>(status);
}
