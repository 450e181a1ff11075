#include "convert/audio_track_run.h"
#include "convert/audio_frames.h"
#include "convert/audio_track.h"
#include "convert/conversion.h"
#include "convert/encode_steps.h"
#include "convert/frame_timing.h"
#include "convert/convert_context.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <vector>

namespace {
// Audio timestamps may wander this far from the samples written before a
// gap is filled or an overlap dropped.
constexpr double kAudioToleranceSeconds = 0.03;
// Silence is written in pieces of this many samples, a stop seen between.
constexpr int kSilenceChunk = 4096;
} // namespace

CAudioTrackRun::CAudioTrackRun(CConvertContext& context, CConversion& conversion, CAudioTrackOut& track, int64_t startUs,
                               bool commonStart)
    : m_e(context), m_c(conversion), m_t(track), m_startUs(startUs), m_bCommonStart(commonStart)
{
    const AVCodecContext* enc = m_t.encoder.get();
    const AVCodecContext* dec = m_t.decoder.get();
    if (!enc || !dec || !m_t.encFrame || !m_t.outPacket)
        return;
    const int inSampleBytes = av_get_bytes_per_sample(m_t.pcm.format) * m_t.pcm.channels;
    const int outSampleBytes = av_get_bytes_per_sample(enc->sample_fmt) * enc->ch_layout.nb_channels;
    const int frameBytes = AudioFrameBytes(enc->frame_size, outSampleBytes, dec->frame_size, inSampleBytes,
                                           m_t.pcm.rate, CMediaInput::kAudioBufBytes);
    m_frameSamples = outSampleBytes > 0 ? frameBytes / outSampleBytes : 0;
    if (!m_audio.Init(enc))
        m_frameSamples = 0;
}

bool CAudioTrackRun::Running() const
{
    return m_e.Converting();
}

CRunStatus CAudioTrackRun::Frame(const AVFrame* frame, int64_t ptsUs)
{
    // A frame no resampler can take (an unusable layout) is skipped like a
    // damaged one.
    if (!m_audio.Prepare(frame))
        return CRunStatus::Done;
    int drop = 0;
    if (const CRunStatus status = Place(ptsUs, frame->nb_samples, drop); Failed(status))
        return status;
    const int count = frame->nb_samples - drop;
    if (count <= 0)
        return CRunStatus::Done;
    // The samples after the dropped ones, straight from the decoder's frame.
    const auto fmt = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(fmt) != 0;
    const size_t skip = static_cast<size_t>(drop) * av_get_bytes_per_sample(fmt) * (planar ? 1 : channels);
    std::vector<const uint8_t*> planes(static_cast<size_t>(planar ? channels : 1));
    for (size_t i = 0; i < planes.size(); ++i)
        planes[i] = frame->extended_data[i] + skip;
    if (!m_audio.Convert(planes.data(), count))
        return CRunStatus::StepFailed;
    return EncodeFullFrames();
}

CRunStatus CAudioTrackRun::EncodeFullFrames()
{
    AVAudioFifo* fifo = m_audio.Fifo();
    while (av_audio_fifo_size(fifo) >= m_frameSamples)
        if (const CRunStatus status = EncodeFrame(m_frameSamples, false); Failed(status))
            return status;
    return CRunStatus::Done;
}

int64_t CAudioTrackRun::WrittenSamples() const
{
    return m_t.ptsOffset + m_t.samplesOut + av_audio_fifo_size(m_audio.Fifo()) + m_audio.Delay();
}

bool CAudioTrackRun::Placed() const
{
    return m_bPlaced && m_t.encoder && m_t.encoder->sample_rate > 0 && m_audio.Ready();
}

int64_t CAudioTrackRun::EndUs() const
{
    return Placed() ? av_rescale(WrittenSamples(), AV_TIME_BASE, m_t.encoder->sample_rate) : 0;
}

CRunStatus CAudioTrackRun::Place(int64_t ptsUs, int inSamples, int& dropInSamples)
{
    dropInSamples = 0;
    const int rate = m_t.encoder->sample_rate;
    if (ptsUs == AV_NOPTS_VALUE || rate <= 0 || m_audio.InRate() <= 0) {
        m_bPlaced = true; // no time: the samples follow the ones before
        return CRunStatus::Done;
    }
    const int64_t chunkPos = av_rescale(ptsUs - m_startUs, rate, AV_TIME_BASE);
    if (!m_bPlaced) {
        m_bPlaced = true;
        // A soundtrack that begins before the output's origin (which the
        // picture and the default soundtrack set) loses what lies before.
        if (chunkPos < 0)
            dropInSamples =
                static_cast<int>(std::min<int64_t>(inSamples, av_rescale(-chunkPos, m_audio.InRate(), rate)));
        if (chunkPos <= 0)
            return CRunStatus::Done;
        if (m_bCommonStart)
            return WriteSilence(chunkPos);
        m_t.ptsOffset = chunkPos;
        return CRunStatus::Done;
    }
    const int64_t mismatch =
        AudioMismatch(chunkPos, WrittenSamples(), static_cast<int64_t>(rate * kAudioToleranceSeconds));
    if (mismatch > 0)
        return WriteSilence(mismatch);
    if (mismatch < 0)
        dropInSamples = static_cast<int>(std::min<int64_t>(inSamples, av_rescale(-mismatch, m_audio.InRate(), rate)));
    return CRunStatus::Done;
}

CRunStatus CAudioTrackRun::WriteSilence(int64_t outSamples)
{
    // Silence goes the way of decoded samples (in the decoded format,
    // through the resampler), so that it lands after what the resampler
    // still holds.
    int64_t inSamples = av_rescale(outSamples, m_audio.InRate(), m_t.encoder->sample_rate);
    while (inSamples > 0) {
        const int n = static_cast<int>(std::min<int64_t>(inSamples, kSilenceChunk));
        if (!m_audio.Silence(n))
            return CRunStatus::StepFailed;
        if (const CRunStatus status = EncodeFullFrames(); Failed(status))
            return status;
        inSamples -= n;
        if (!Running())
            break;
    }
    return CRunStatus::Done;
}

CRunStatus CAudioTrackRun::FillTo(int64_t endUs)
{
    if (!Placed())
        return CRunStatus::Done;
    const int64_t missing = av_rescale(endUs, m_t.encoder->sample_rate, AV_TIME_BASE) - WrittenSamples();
    return missing > 0 ? WriteSilence(missing) : CRunStatus::Done;
}

CRunStatus CAudioTrackRun::Finish(bool drainConverter)
{
    CRunStatus status = CRunStatus::Done;
    if (drainConverter) {
        if (!m_audio.Flush())
            status = CRunStatus::StepFailed;
        else
            status = EncodeFullFrames();
    }
    // The last, short frame is encoded too: the encoder pads it.
    KeepFirst(status, EncodeFrame(m_frameSamples, true));
    return status;
}

CRunStatus CAudioTrackRun::SendAndWrite(const AVFrame* frame)
{
    AVCodecContext* enc = m_t.encoder.get();
    return SendAndReceive(enc, frame, m_t.outPacket.get(), [&](AVPacket* out) {
        out->flags |= AV_PKT_FLAG_KEY;
        return WriteOutputPacket(m_e, m_c, out, m_t.outStream, enc->time_base);
    });
}

CRunStatus CAudioTrackRun::EncodeFrame(int samples, bool drain)
{
    AVCodecContext* enc = m_t.encoder.get();
    AVAudioFifo* fifo = m_audio.Fifo();
    if (!enc)
        return CRunStatus::Done;
    samples = fifo ? std::min(samples, av_audio_fifo_size(fifo)) : 0;
    if (samples > 0) {
        AVFrame* frame = m_t.encFrame.get();
        // The encoder may still hold the previous frame's buffer: a new one
        // then gets the full size again.
        const int sampleBytes = av_get_bytes_per_sample(enc->sample_fmt) * enc->ch_layout.nb_channels;
        frame->nb_samples = sampleBytes > 0 ? CMediaInput::kAudioBufBytes / sampleBytes : samples;
        if (av_frame_make_writable(frame) < 0)
            return CRunStatus::StepFailed;
        if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), samples) != samples)
            return CRunStatus::StepFailed;
        frame->nb_samples = samples;
        // Samples are stamped by their place on the output's timeline.
        frame->pts = av_rescale_q(m_t.ptsOffset + m_t.samplesOut, AVRational{1, enc->sample_rate}, enc->time_base);
        m_t.samplesOut += samples;
        if (const CRunStatus status = SendAndWrite(frame); Failed(status))
            return status;
    }
    return drain ? SendAndWrite(nullptr) : CRunStatus::Done;
}
