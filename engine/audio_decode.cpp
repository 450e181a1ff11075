// Decoding audio into interleaved PCM in m_pAudioBuf.
#include "engine/decoder_receive.h"
#include "engine/media_input.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <utility>

namespace {
constexpr int kMaxChannels = 64;
} // namespace

// Makes sure swr converts from frame's own format, rate and layout to the
// fixed output of the input.
bool CMediaInput::PrepareResampler(const AVFrame* frame)
{
    if (m_pAudioSwr && m_audioSwrInFmt == frame->format && m_audioSwrInRate == frame->sample_rate &&
        av_channel_layout_compare(&m_audioSwrInLayout, &frame->ch_layout) == 0)
        return true;
    m_pAudioSwr.reset();
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, m_audioOutChannels);
    SwrContext* swr = nullptr;
    // FFmpeg 5.1 takes the input layout without const; it is only read.
    auto* inLayout = const_cast<AVChannelLayout*>(&frame->ch_layout);
    const int made = swr_alloc_set_opts2(&swr, &outLayout, m_audioOutFmt, m_audioOutRate, inLayout,
                                         static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    SwrPtr owner(swr);
    if (made < 0 || !owner || swr_init(owner.get()) < 0)
        return false;
    av_channel_layout_uninit(&m_audioSwrInLayout);
    if (av_channel_layout_copy(&m_audioSwrInLayout, &frame->ch_layout) < 0)
        return false;
    m_audioSwrInFmt = frame->format;
    m_audioSwrInRate = frame->sample_rate;
    m_pAudioSwr = std::move(owner);
    return true;
}

// Presentation time (AV_TIME_BASE) of the sample at offset in the frame
// being handed out, on the sound's timeline.
int64_t CMediaInput::SamplePts(const AVFrame* frame, int offset) const
{
    if (m_audioFramePtsUs == AV_NOPTS_VALUE)
        return InputStartUs();
    return m_audioFramePtsUs + av_rescale(offset, AV_TIME_BASE, frame->sample_rate);
}

bool CMediaInput::DecodeAudioPacket(AVPacket* pkt, int& decodedBytes)
{
    decodedBytes = 0;
    m_audioBufSize = 0;
    m_audioBufPos = 0;
    if (!m_pAudioDecCtx || !m_pAudioDecoder)
        return false;
    // As with pictures: a failed send took the packet, and the samples the
    // decoder has are taken either way.
    const int sent = avcodec_send_packet(m_pAudioDecCtx.get(), pkt);
    const bool received = ReceiveAudioSamples(decodedBytes);
    return received && (sent >= 0 || decodedBytes > 0 || (sent == AVERROR_EOF && !pkt));
}

bool CMediaInput::ReceiveAudioSamples(int& decodedBytes)
{
    decodedBytes = 0;
    m_audioBufSize = 0;
    m_audioBufPos = 0;
    m_audioBufPts = AV_NOPTS_VALUE;
    if (!m_pAudioDecCtx || !m_pAudioFrame || !m_pAudioBuf)
        return false;
    const int frameBytes = m_audioOutChannels * av_get_bytes_per_sample(m_audioOutFmt);
    if (frameBytes <= 0)
        return false;
    const int capacity = kAudioBufBytes / frameBytes; // in sample frames
    AVFrame* frame = m_pAudioFrame.get();
    int filled = 0;
    while (filled < capacity) {
        if (m_audioFrameOffset >= frame->nb_samples) {
            av_frame_unref(frame);
            m_audioFrameOffset = 0;
            const int got = ReceiveDecodedFrame(m_pAudioDecCtx.get(), frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                break;
            if (got < 0)
                return false;
            const int channels = frame->ch_layout.nb_channels;
            if (frame->nb_samples <= 0 || channels <= 0 || channels > kMaxChannels || frame->sample_rate <= 0) {
                av_frame_unref(frame);
                continue;
            }
            if (!PrepareResampler(frame))
                return false;
            m_audioFramePtsUs = m_audioTimeline.Stamp(frame->best_effort_timestamp, m_audioTimeBase,
                                                      av_rescale(frame->nb_samples, AV_TIME_BASE, frame->sample_rate));
        }

        if (filled == 0) {
            m_audioBufPts = SamplePts(frame, m_audioFrameOffset);
        }

        // As many input samples as the room left can take after conversion.
        const int room = capacity - filled;
        int take = frame->nb_samples - m_audioFrameOffset;
        if (frame->sample_rate != m_audioOutRate)
            take = static_cast<int>(std::min<int64_t>(take, static_cast<int64_t>(room) * frame->sample_rate /
                                                                m_audioOutRate));
        else
            take = std::min(take, room);
        while (take > 0 && swr_get_out_samples(m_pAudioSwr.get(), take) > room)
            take -= std::max(1, take / 16);
        if (take <= 0)
            break;

        const uint8_t* in[kMaxChannels] = {};
        const int bytesPerSample = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
        const int channels = frame->ch_layout.nb_channels;
        if (av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format))) {
            for (int ch = 0; ch < channels; ++ch)
                in[ch] = frame->extended_data[ch] + static_cast<size_t>(m_audioFrameOffset) * bytesPerSample;
        } else {
            in[0] = frame->extended_data[0] + static_cast<size_t>(m_audioFrameOffset) * bytesPerSample * channels;
        }
        uint8_t* out = m_pAudioBuf.get() + static_cast<size_t>(filled) * frameBytes;
        const int converted = swr_convert(m_pAudioSwr.get(), &out, room, in, take);
        if (converted < 0)
            return false;
        filled += converted;
        m_audioFrameOffset += take;
    }
    m_audioBufSize = decodedBytes = filled * frameBytes;
    return true;
}

void CMediaInput::SwapAudioDecoder(CodecContextPtr& decoder, AVRational& timeBase)
{
    std::swap(m_pAudioDecCtx, decoder);
    std::swap(m_audioTimeBase, timeBase);
}

int CMediaInput::DefaultAudioTrack() const
{
    for (size_t i = 0; i < m_audioTracks.size(); ++i)
        if (m_audioTracks[i].stream == m_audioStream)
            return static_cast<int>(i);
    return -1;
}
