/*
 * Resamples decoded audio into the encoder's sample format and queues it in a FIFO. Init must come
 * first, because Prepare builds the resampler from the output settings it stores; Convert and
 * Silence then fail until a Prepare has succeeded. Both feed Take, which converts into a shared
 * scratch buffer and appends the result to the FIFO. Flush uses the same buffer to empty the
 * resampler, at the end or before a format change.
 */
#include "convert/audio_convert.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>

namespace {
// Silence goes through the resampler in pieces of this many samples.
constexpr int kSilenceChunk = 4096;

// One buffer for count samples of fmt in channels, with its plane
// pointers; false without memory.
bool AllocSamples(BufferPtr& owner, std::vector<uint8_t*>& planes, int channels, int count, AVSampleFormat fmt)
{
    owner.reset();
    // Planar formats need one pointer per channel, packed ones only the first, so a slot per
    // channel covers both.
    planes.assign(static_cast<size_t>(std::max(channels, 1)), nullptr);
    int linesize = 0;
    if (av_samples_alloc(planes.data(), &linesize, channels, count, fmt, 0) < 0)
        return false;
    // All planes lie in one block that starts at planes[0], so freeing that pointer frees every
    // channel.
    owner.reset(planes[0]);
    return true;
}
} // namespace

CAudioConverter::~CAudioConverter()
{
    av_channel_layout_uninit(&m_outLayout);
    av_channel_layout_uninit(&m_inLayout);
}

bool CAudioConverter::Init(const AVCodecContext* encoder)
{
    m_outFmt = encoder->sample_fmt;
    m_outRate = encoder->sample_rate;
    av_channel_layout_uninit(&m_outLayout);
    if (av_channel_layout_copy(&m_outLayout, &encoder->ch_layout) < 0)
        return false;
    // The size is only a start, since writing grows the FIFO. An encoder with frame_size 0 gets
    // 1024 samples, one with 1152 gets 1152.
    m_pFifo.reset(av_audio_fifo_alloc(m_outFmt, m_outLayout.nb_channels, std::max(encoder->frame_size, 1024)));
    return m_pFifo != nullptr;
}

bool CAudioConverter::Prepare(const AVFrame* frame)
{
    if (m_pSwr && m_inFmt == frame->format && m_inRate == frame->sample_rate &&
        av_channel_layout_compare(&m_inLayout, &frame->ch_layout) == 0)
        return true;
    // What the old resampler holds comes before the new format's samples.
    if (m_pSwr && !Flush())
        return false;
    m_pSwr.reset();
    SwrContext* swr = nullptr;
    const int made = swr_alloc_set_opts2(&swr, &m_outLayout, m_outFmt, m_outRate,
                                         // only read, though FFmpeg 5.1 takes it without const
                                         const_cast<AVChannelLayout*>(&frame->ch_layout),
                                         static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    // Owned before the checks, so every early return below frees the context.
    SwrPtr owner(swr);
    if (made < 0 || !owner)
        return false;
    av_opt_set_int(swr, "filter_size", 16, 0);
    av_opt_set_int(swr, "phase_shift", 10, 0);
    av_opt_set_int(swr, "linear_interp", 0, 0);
    av_opt_set_double(swr, "cutoff", 0.8, 0);
    if (swr_init(swr) < 0)
        return false;
    av_channel_layout_uninit(&m_inLayout);
    if (av_channel_layout_copy(&m_inLayout, &frame->ch_layout) < 0)
        return false;
    m_inFmt = frame->format;
    m_inRate = frame->sample_rate;
    // Forces Silence to rebuild its buffer, whose sample format and channel count belong to the
    // previous input.
    m_silenceSamples = 0;
    // Installed last: after a failure above m_pSwr stays null, so Ready is false and the next
    // Prepare starts afresh.
    m_pSwr = std::move(owner);
    return true;
}

bool CAudioConverter::Take(const uint8_t* const* planes, int count)
{
    // Room for everything the resampler can give now, so that nothing
    // piles up inside it.
    const int room = swr_get_out_samples(m_pSwr.get(), count);
    if (room < 0)
        return false;
    if (room > m_scratchSamples) {
        if (!AllocSamples(m_pScratch, m_scratchPlanes, m_outLayout.nb_channels, room, m_outFmt))
            return false;
        m_scratchSamples = room;
    }
    // With no output due, the input is still handed over and the resampler keeps it for later
    // calls.
    if (room == 0)
        return count == 0 || swr_convert(m_pSwr.get(), nullptr, 0, const_cast<const uint8_t**>(planes), count) >= 0;
    const int got = swr_convert(m_pSwr.get(), m_scratchPlanes.data(), room, const_cast<const uint8_t**>(planes), count);
    if (got < 0)
        return false;
    return got == 0 || av_audio_fifo_write(m_pFifo.get(), reinterpret_cast<void**>(m_scratchPlanes.data()), got) == got;
}

bool CAudioConverter::Convert(const uint8_t* const* planes, int count)
{
    return m_pSwr && (count <= 0 || Take(planes, count));
}

bool CAudioConverter::Silence(int64_t count)
{
    if (!m_pSwr)
        return false;
    const auto fmt = static_cast<AVSampleFormat>(m_inFmt);
    const int channels = m_inLayout.nb_channels;
    if (m_silenceSamples == 0) {
        if (!AllocSamples(m_pSilence, m_silencePlanes, channels, kSilenceChunk, fmt))
            return false;
        av_samples_set_silence(m_silencePlanes.data(), 0, kSilenceChunk, channels, fmt);
        m_silenceSamples = kSilenceChunk;
    }
    // A count of 10000 goes through as 4096, 4096 and 1808 samples, all read from the same buffer.
    while (count > 0) {
        const int n = static_cast<int>(std::min<int64_t>(count, m_silenceSamples));
        if (!Take(m_silencePlanes.data(), n))
            return false;
        count -= n;
    }
    return true;
}

bool CAudioConverter::Flush()
{
    if (!m_pSwr)
        return true;
    for (;;) {
        // The extra 64 keep the room above zero even when the estimate is 0 or an error, so a
        // result of 0 below means the resampler is empty.
        const int room = std::max(swr_get_out_samples(m_pSwr.get(), 0), 0) + 64;
        if (room > m_scratchSamples) {
            if (!AllocSamples(m_pScratch, m_scratchPlanes, m_outLayout.nb_channels, room, m_outFmt))
                return false;
            m_scratchSamples = room;
        }
        const int got = swr_convert(m_pSwr.get(), m_scratchPlanes.data(), m_scratchSamples, nullptr, 0);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (av_audio_fifo_write(m_pFifo.get(), reinterpret_cast<void**>(m_scratchPlanes.data()), got) != got)
            return false;
    }
}

int64_t CAudioConverter::Delay() const
{
    // Counted at the output rate: 480 samples held at 48000 Hz give 240 for an output of 24000 Hz.
    return m_pSwr ? swr_get_delay(m_pSwr.get(), m_outRate) : 0;
}
