// The audio callback: decoded PCM into the device's buffer, silence where
// the audio has a gap or has not come yet, and the audio's end.
#include "engine/clocks.h"
#include "engine/media_engine.h"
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

// Failed: the decoder or the sound's converter gave up for good.
enum class Refilled { Data, NotYet, End, Failed };

// Refills m_pAudioBuf from the decoder and the queue.
Refilled Refill(CMediaEngine& e, CPlayback& run)
{
    for (;;) {
        int bytes = 0;
        if (!e.ReceiveAudioSamples(bytes))
            return Refilled::Failed;
        if (bytes > 0)
            return Refilled::Data;
        if (run.m_bAudioDrained)
            return Refilled::End;
        AVPacket* pkt = run.m_pAudioPacket.get();
        const int got = run.m_audioQueue.Get(pkt, kPacketWaitMs);
        if (got == CPacketQueue::kEmpty)
            return Refilled::NotYet;
        if (got == CPacketQueue::kAborted)
            return Refilled::End;
        if (got == CPacketQueue::kEnd) {
            // The samples the decoder holds back are played before the end.
            run.m_bAudioDrained = true;
            if (e.DecodeAudioPacket(nullptr, bytes) && bytes > 0)
                return Refilled::Data;
            continue;
        }
        // A packet that does not decode (damaged data) is skipped.
        const bool decoded = e.DecodeAudioPacket(pkt, bytes);
        av_packet_unref(pkt);
        if (decoded)
            NoteAudioPlayPosition(e, e.AudioBufferPts());
        if (decoded && bytes > 0)
            return Refilled::Data;
    }
}

int64_t BytesToUs(const CMediaEngine& e, int64_t bytes)
{
    const CMediaEngine::PcmFormat pcm = e.AudioOutputFormat();
    const int64_t perSecond = static_cast<int64_t>(pcm.rate) * pcm.channels * av_get_bytes_per_sample(pcm.format);
    return perSecond > 0 ? bytes * AV_TIME_BASE / perSecond : 0;
}

int UsToBytes(const CMediaEngine& e, int64_t us, int limit)
{
    const CMediaEngine::PcmFormat pcm = e.AudioOutputFormat();
    const int frameBytes = pcm.channels * av_get_bytes_per_sample(pcm.format);
    if (frameBytes <= 0)
        return limit;
    const int64_t frames = av_rescale(us, pcm.rate, AV_TIME_BASE);
    return static_cast<int>(std::min<int64_t>(limit, std::max<int64_t>(1, frames) * frameBytes));
}

// Timeline position of the byte at bufPos in the engine's decoded PCM.
int64_t BufferPositionUs(const CMediaEngine& e, int bufPos)
{
    return e.AudioBufferPts() + BytesToUs(e, bufPos);
}
} // namespace

void CMediaEngine::AudioCallback(void* userdata, Uint8* stream, int len)
{
    auto* e = static_cast<CMediaEngine*>(userdata);
    if (!e || !e->m_pPlayback) {
        if (len > 0)
            std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    // The device is the run's: the run exists as long as it is open.
    CPlayback& run = *e->m_pPlayback;
    const Uint8 silence = run.m_obtainedSpec.silence;
    if (run.m_bAudioFinished || !run.m_pAudioPacket) {
        std::memset(stream, silence, static_cast<size_t>(std::max(len, 0)));
        // The callback after the one that handed the last samples: SDL has
        // taken them all.
        if (run.m_bAudioFinished && !run.m_bAudioEndReported) {
            run.m_bAudioEndReported = true;
            run.m_playClock.AudioEnded();
            run.m_playRun.AudioEnded();
        }
        return;
    }
    while (len > 0) {
        if (e->m_audioBufPos >= e->m_audioBufSize) {
            const Refilled refilled = Refill(*e, run);
            if (refilled != Refilled::Data) {
                // Nothing to play yet: silence now, and the position moves on
                // with it. At the end: silence after the last sample.
                std::memset(stream, silence, static_cast<size_t>(len));
                if (refilled == Refilled::Failed)
                    run.m_playRun.Fail(CRunStatus::StepFailed); // the pictures play on; the run says so
                if (refilled != Refilled::NotYet) {
                    run.m_bAudioFinished = true;
                    run.m_audioQueue.Abort(); // a reader waiting for room goes on
                } else {
                    run.m_audioPosUs += BytesToUs(*e, len);
                }
                break;
            }
            // Audio that is late by a little (or overlaps) plays at once;
            // its own time is taken as the position.
            if (BufferPositionUs(*e, e->m_audioBufPos) <= run.m_audioPosUs + kGapToleranceUs)
                run.m_audioPosUs = BufferPositionUs(*e, e->m_audioBufPos);
        }
        const int64_t gap = BufferPositionUs(*e, e->m_audioBufPos) - run.m_audioPosUs;
        if (gap > kGapToleranceUs) {
            // The audio starts later or has a hole: silence until it is due.
            const int n = UsToBytes(*e, gap, len);
            std::memset(stream, silence, static_cast<size_t>(n));
            stream += n;
            len -= n;
            run.m_audioPosUs += BytesToUs(*e, n);
            continue;
        }
        const int n = std::min(e->m_audioBufSize - e->m_audioBufPos, len);
        std::memcpy(stream, e->m_pAudioBuf.get() + e->m_audioBufPos, static_cast<size_t>(n));
        stream += n;
        len -= n;
        e->m_audioBufPos += n;
        run.m_audioPosUs += BytesToUs(*e, n);
        run.m_audioHandedBytes += n;
    }
    // What SDL still holds of this: one device buffer.
    const int64_t bufferedUs =
        run.m_obtainedSpec.freq > 0 ? int64_t{run.m_obtainedSpec.samples} * AV_TIME_BASE / run.m_obtainedSpec.freq : 0;
    run.m_playClock.AudioHanded(run.m_audioPosUs, bufferedUs);
}
