// The audio callback: decoded PCM into the device's buffer, silence where
// the audio has a gap or has not come yet, while the run is paused and
// until a seek's sound comes, and the audio's end (in a part: at Out, to
// the sample). A flush mark (a seek) starts the decoder afresh; the samples
// before the seek's target are dropped.
#include "engine/clocks.h"
#include "playback/audio_switch.h"
#include "playback/playback.h"

#include <algorithm>
#include <cstring>

namespace {
// Longest wait for the next audio packet inside the callback before the
// device gets silence instead (the reader is behind).
constexpr unsigned kPacketWaitMs = 10;
// Gaps in the audio's timestamps up to this are played through; longer
// ones are filled with silence, so the sound keeps its place.
constexpr int64_t kGapToleranceUs = 30000;

// Failed: the decoder or the sound's converter gave up for good. Gone:
// the queue was aborted (the stop, or the reader's end).
enum class Refilled { Data, NotYet, End, Failed, Gone };

int64_t BytesToUs(const CMediaInput& input, int64_t bytes);
int64_t BufferPositionUs(const CMediaInput& input, int bufPos);

// The mark of a seek: the decoder (another soundtrack's, when one was
// switched to) starts afresh, the sound goes on from the target and has
// not ended any more.
void BeginSeek(CPlayback& run, const CSeekMark& mark)
{
    // A soundtrack switched to comes with its seek.
    TakeAudioSwitch(run, mark.serial);
    run.m_input.RestartAudioDecoding(mark.targetUs);
    run.m_audioSerial = mark.serial;
    run.m_audioPosUs = mark.targetUs;
    run.m_audioDropBeforeUs = mark.targetUs;
    run.m_bAudioDrained = false;
    run.m_bAudioFinished = false;
    run.m_bAudioEndReported = false;
}

// Drops what the PCM buffer holds before the seek's target: all of it, or the
// whole sample frames up to the target. False when nothing is left.
bool DropBeforeTarget(CPlayback& run, int bytes)
{
    if (run.m_audioDropBeforeUs == AV_NOPTS_VALUE || run.m_input.AudioBufferPts() == AV_NOPTS_VALUE)
        return true;
    const int64_t endUs = BufferPositionUs(run.m_input, bytes);
    if (endUs <= run.m_audioDropBeforeUs)
        return false;
    const CMediaInput::PcmFormat pcm = run.m_input.AudioOutputFormat();
    const int frameBytes = pcm.channels * av_get_bytes_per_sample(pcm.format);
    const int64_t early = run.m_audioDropBeforeUs - run.m_input.AudioBufferPts();
    if (early > 0 && frameBytes > 0)
        run.m_input.SkipAudioBytes(static_cast<int>(std::min<int64_t>(
            bytes, av_rescale(early, pcm.rate, AV_TIME_BASE) * frameBytes)));
    run.m_audioDropBeforeUs = AV_NOPTS_VALUE;
    return true;
}

// Refills the PCM buffer from the decoder and the queue. stale: the sound in
// hand is of before a seek that was carried out; its packets are dropped
// until the seek's mark.
Refilled Refill(CPlayback& run, bool stale)
{
    for (;;) {
        int bytes = 0;
        if (!stale) {
            if (!run.m_input.ReceiveAudioSamples(bytes))
                return Refilled::Failed;
            if (bytes > 0 && DropBeforeTarget(run, bytes))
                return Refilled::Data;
            if (bytes > 0)
                continue;
            if (run.m_bAudioDrained)
                return Refilled::End;
        }
        AVPacket* pkt = run.m_pAudioPacket.get();
        CSeekMark mark;
        const int got = run.m_audioQueue.Get(pkt, kPacketWaitMs, &mark);
        if (got == CPacketQueue::kEmpty)
            return Refilled::NotYet;
        if (got == CPacketQueue::kAborted)
            return Refilled::Gone;
        if (got == CPacketQueue::kFlush) {
            BeginSeek(run, mark);
            stale = run.m_playRun.Serial() != mark.serial;
            continue;
        }
        if (stale) {
            av_packet_unref(pkt);
            if (got == CPacketQueue::kEnd)
                return Refilled::NotYet;
            continue;
        }
        if (got == CPacketQueue::kEnd) {
            // The samples the decoder holds back are played before the end.
            run.m_bAudioDrained = true;
            if (run.m_input.DecodeAudioPacket(nullptr, bytes) && bytes > 0 && DropBeforeTarget(run, bytes))
                return Refilled::Data;
            continue;
        }
        // A packet that does not decode (damaged data) is skipped.
        const bool decoded = run.m_input.DecodeAudioPacket(pkt, bytes);
        av_packet_unref(pkt);
        if (decoded)
            NoteAudioPlayPosition(run.m_record, run.m_input, run.m_input.AudioBufferPts());
        if (decoded && bytes > 0 && DropBeforeTarget(run, bytes))
            return Refilled::Data;
    }
}

int64_t BytesToUs(const CMediaInput& input, int64_t bytes)
{
    const CMediaInput::PcmFormat pcm = input.AudioOutputFormat();
    const int64_t perSecond = static_cast<int64_t>(pcm.rate) * pcm.channels * av_get_bytes_per_sample(pcm.format);
    return perSecond > 0 ? bytes * AV_TIME_BASE / perSecond : 0;
}

int UsToBytes(const CMediaInput& input, int64_t us, int limit)
{
    const CMediaInput::PcmFormat pcm = input.AudioOutputFormat();
    const int frameBytes = pcm.channels * av_get_bytes_per_sample(pcm.format);
    if (frameBytes <= 0)
        return limit;
    const int64_t frames = av_rescale(us, pcm.rate, AV_TIME_BASE);
    return static_cast<int>(std::min<int64_t>(limit, std::max<int64_t>(1, frames) * frameBytes));
}

// The bytes of the next limit that begin before a point us ahead: whole
// sample frames, the one across it included.
int BytesWithin(const CMediaInput& input, int64_t us, int limit)
{
    const CMediaInput::PcmFormat pcm = input.AudioOutputFormat();
    const int frameBytes = pcm.channels * av_get_bytes_per_sample(pcm.format);
    if (frameBytes <= 0)
        return limit;
    const int64_t frames = av_rescale_rnd(std::max<int64_t>(us, 0), pcm.rate, AV_TIME_BASE, AV_ROUND_UP);
    return static_cast<int>(std::min<int64_t>(limit, frames * frameBytes));
}

// Timeline position of the byte at bufPos in the input's decoded PCM.
int64_t BufferPositionUs(const CMediaInput& input, int bufPos)
{
    return input.AudioBufferPts() + BytesToUs(input, bufPos);
}
} // namespace

void CPlayback::AudioCallback(void* userdata, Uint8* stream, int len)
{
    auto* runArg = static_cast<CPlayback*>(userdata);
    if (!runArg) {
        if (len > 0)
            std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    // The device is the run's: the run exists as long as it is open.
    CPlayback& run = *runArg;
    const Uint8 silence = run.m_obtainedSpec.silence;
    // Paused: nothing is taken and the position stands, as the clock does.
    if (run.m_playRun.Paused() || !run.m_pAudioPacket) {
        std::memset(stream, silence, static_cast<size_t>(std::max(len, 0)));
        return;
    }
    // A seek after the sound's end brings it back; the packets before it
    // (a part's past Out) are dropped, so that the reader never waits.
    if (run.m_bAudioFinished && !run.m_bAudioGone) {
        CSeekMark mark;
        AVPacket* pkt = run.m_pAudioPacket.get();
        int got = CPacketQueue::kPacket;
        while ((got = run.m_audioQueue.TryGet(pkt, &mark)) == CPacketQueue::kPacket)
            av_packet_unref(pkt);
        if (got == CPacketQueue::kFlush)
            BeginSeek(run, mark);
    }
    if (run.m_bAudioFinished) {
        std::memset(stream, silence, static_cast<size_t>(std::max(len, 0)));
        // The callback after the one that handed the last samples: SDL has
        // taken them all. An end for good counts whatever seek came since.
        if (!run.m_bAudioEndReported) {
            run.m_bAudioEndReported = true;
            if (run.m_bAudioGone) {
                run.m_playClock.AudioEnded();
                run.m_playRun.AudioEnded();
            } else {
                run.m_playClock.AudioEnded(run.m_audioSerial);
                run.m_playRun.AudioEnded(run.m_audioSerial);
            }
        }
        return;
    }
    // The sound in hand is of before a seek the reader carried out: it is
    // dropped, and silence plays until the seek's mark comes.
    if (run.m_playRun.Serial() != run.m_audioSerial)
        run.m_input.DropBufferedAudio();
    const int64_t outUs = run.m_range.outUs;
    while (len > 0) {
        // A part's sound ends at Out: silence after it, and the reader
        // learns that nothing more is needed.
        if (outUs != AV_NOPTS_VALUE && run.m_audioPosUs >= outUs) {
            std::memset(stream, silence, static_cast<size_t>(len));
            run.m_bAudioFinished = true;
            run.m_playRun.PassedOut(false, run.m_audioSerial);
            run.m_audioQueue.WakeProducer();
            run.m_videoQueue.WakeProducer();
            break;
        }
        if (run.m_input.BufferedAudioBytes() <= 0) {
            const Refilled refilled = Refill(run, run.m_playRun.Serial() != run.m_audioSerial);
            if (refilled != Refilled::Data) {
                // Nothing to play yet: silence now, and the position moves on
                // with it. At the end: silence after the last sample.
                std::memset(stream, silence, static_cast<size_t>(len));
                if (refilled == Refilled::Failed)
                    run.m_playRun.Fail(CRunStatus::StepFailed); // the pictures play on; the run says so
                if (refilled != Refilled::NotYet) {
                    run.m_bAudioFinished = true;
                    if (refilled != Refilled::End) {
                        run.m_bAudioGone = true;
                        run.m_audioQueue.Abort(); // a reader waiting for room goes on
                    }
                } else {
                    run.m_audioPosUs += BytesToUs(run.m_input, len);
                }
                break;
            }
            // Audio that is late by a little (or overlaps) plays at once;
            // its own time is taken as the position.
            if (BufferPositionUs(run.m_input, run.m_input.AudioBufferPosition()) <= run.m_audioPosUs + kGapToleranceUs)
                run.m_audioPosUs = BufferPositionUs(run.m_input, run.m_input.AudioBufferPosition());
        }
        // What is handed out in this pass stops at Out.
        const int room = outUs != AV_NOPTS_VALUE ? BytesWithin(run.m_input, outUs - run.m_audioPosUs, len) : len;
        const int64_t gap = BufferPositionUs(run.m_input, run.m_input.AudioBufferPosition()) - run.m_audioPosUs;
        if (gap > kGapToleranceUs) {
            // The audio starts later or has a hole: silence until it is due.
            const int n = std::min(UsToBytes(run.m_input, gap, len), room);
            std::memset(stream, silence, static_cast<size_t>(n));
            stream += n;
            len -= n;
            run.m_audioPosUs += BytesToUs(run.m_input, n);
            continue;
        }
        const int n = std::min(run.m_input.BufferedAudioBytes(), room);
        std::memcpy(stream, run.m_input.BufferedAudio(), static_cast<size_t>(n));
        stream += n;
        len -= n;
        run.m_input.SkipAudioBytes(n);
        run.m_audioPosUs += BytesToUs(run.m_input, n);
        run.m_audioHandedBytes += n;
    }
    // What SDL still holds of this: one device buffer.
    const int64_t bufferedUs =
        run.m_obtainedSpec.freq > 0 ? int64_t{run.m_obtainedSpec.samples} * AV_TIME_BASE / run.m_obtainedSpec.freq : 0;
    run.m_playClock.AudioHanded(run.m_audioPosUs, bufferedUs, run.m_audioSerial);
}
