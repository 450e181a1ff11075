// Encoder parameters and the converters in front of the encoders.
#include "convert/encoder_setup.h"
#include "convert/encoder_adapt.h"
#include "convert/encoder_rules.h"
#include "engine/media_engine.h"
#include "platform/thread_priority.h"

#include <algorithm>

extern "C" {
#include <libavutil/opt.h>
}

namespace {
template <typename T>
T ChooseFromList(const T* list, T wanted, T none)
{
    if (!list || list[0] == none)
        return none;
    for (int i = 0; list[i] != none; ++i)
        if (list[i] == wanted)
            return wanted;
    return list[0];
}

AVChannelLayout DefaultLayout(int channels)
{
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    return layout;
}

void SetThreads(AVCodecContext* ctx, const AVCodec* codec)
{
    if (!ctx)
        return;
    const int threads = EncoderThreadCount(codec, UsableProcessors(), ctx->height);
    if (threads >= 0)
        ctx->thread_count = threads;
}
} // namespace

int EncoderThreadCount(const AVCodec* encoder, int processors, int height)
{
    // The automatic count's own limits: no more than 16 threads, no more
    // slices than rows of 16 pixels.
    constexpr int kMostThreads = 16;
    if (!encoder)
        return -1;
    const int caps = encoder->capabilities;
    // Frame threads and a library's own threads want the automatic count.
    if (caps & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_OTHER_THREADS))
        return 0;
    // Slice threads code one slice each, all of a picture's slices before
    // the next picture. The automatic count is a slice more than there are
    // processors, so one processor codes two while the others wait: one a
    // processor keeps them all busy (about 6% faster on two processors, and
    // a little smaller, having fewer slice starts).
    if (caps & AV_CODEC_CAP_SLICE_THREADS) {
        int threads = std::min(std::max(1, processors), kMostThreads);
        if (height > 0)
            threads = std::min(threads, (height + 15) / 16);
        return threads;
    }
    return -1;
}

AVPixelFormat CMediaEngine::ChoosePixelFormat(const AVCodec* encoder, AVPixelFormat wanted)
{
    if (!encoder || encoder->type != AVMEDIA_TYPE_VIDEO)
        return AV_PIX_FMT_NONE;
    return ChooseFromList(EncoderPixelFormats(encoder), wanted, AV_PIX_FMT_NONE);
}

AVSampleFormat CMediaEngine::ChooseSampleFormat(const AVCodec* encoder, AVSampleFormat wanted)
{
    if (!encoder || encoder->type != AVMEDIA_TYPE_AUDIO)
        return AV_SAMPLE_FMT_NONE;
    return ChooseFromList(EncoderSampleFormats(encoder), wanted, AV_SAMPLE_FMT_NONE);
}

AVPixelFormat ChooseEncoderPixelFormat(const AVCodec* encoder, AVPixelFormat wanted)
{
    AVPixelFormat fmt = CMediaEngine::ChoosePixelFormat(encoder, wanted);
    if (encoder && encoder->id == AV_CODEC_ID_SNOW)
        fmt = AV_PIX_FMT_YUV420P;
    return AdaptPixelFormat(encoder, fmt, wanted);
}

bool ConfigureVideoEncoder(AVCodecContext* ctx, const AVCodec* encoder, const VideoSource& in, AVPixelFormat encFmt,
                           int& outW, int& outH)
{
    VideoParams p = VideoParamsFor(encoder->id, in.frameRate, in.width, in.height);
    // A size that no profile of the encoder fits stays as it is: the
    // encoder's own refusal at open then says why.
    AdaptVideoSize(encoder->id, encFmt, p.width, p.height);
    if (!p.optionName)
        VideoProfileOption(encoder->id, p.optionName, p.optionValue);

    ctx->codec_id = encoder->id;
    ctx->codec_type = AVMEDIA_TYPE_VIDEO;
    ctx->gop_size = in.gopSize;
    ctx->pix_fmt = encFmt;
    ctx->flags |= AV_CODEC_FLAG_QSCALE | p.extraFlags;
    ctx->global_quality = kFixedQuality;
    ctx->time_base = p.timeBase;
    ctx->framerate = AVRational{p.timeBase.den, p.timeBase.num};
    if (p.bitRate > 0)
        ctx->bit_rate = p.bitRate;
    if (p.maxBFrames >= 0)
        ctx->max_b_frames = p.maxBFrames;
    // An encoder that cannot be drained (libxvid) would keep its last
    // B-frames: it gets none.
    if (!(encoder->capabilities & AV_CODEC_CAP_DELAY))
        ctx->max_b_frames = 0;
    if (p.experimental || IsExperimental(encoder))
        ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // Only the intended encoder has the option; another one of the same
    // codec simply keeps its default.
    if (p.optionName && ctx->priv_data)
        av_opt_set(ctx->priv_data, p.optionName, p.optionValue, 0);
    outW = p.width;
    outH = p.height;
    ctx->width = outW;
    ctx->height = outH;
    return true;
}

bool CMediaEngine::SetupVideoEncoder()
{
    if (!m_pVideoEncoder || !m_pVideoEncCtx || !m_pVideoDecCtx || m_videoStream < 0 || !m_pInFmtCtx)
        return false;
    const AVStream* in = m_pInFmtCtx->streams[m_videoStream];
    const VideoSource src{m_srcW, m_srcH, in->r_frame_rate, m_pVideoDecCtx->gop_size};
    int w = 0, h = 0;
    if (!ConfigureVideoEncoder(m_pVideoEncCtx.get(), m_pVideoEncoder, src, m_encPixFmt, w, h))
        return false;
    m_outRect = SDL_Rect{0, 0, w, h};
    return true;
}

AudioParams EncoderAudioParams(const AVCodec* encoder, int inRate, int inChannels, const char* muxerName)
{
    AudioParams p = AudioParamsFor(encoder->id, EncoderSampleRates(encoder), inRate, inChannels, muxerName);
    p.sampleRate = MuxerSampleRate(encoder->id, muxerName, AdaptSampleRate(encoder, p.sampleRate));
    p.channels = AdaptChannels(encoder, p.channels);
    return p;
}

bool SetupAudioEncoder(CMediaEngine& e)
{
    if (!e.m_pAudioEncoder || !e.m_pAudioEncCtx || !e.m_pAudioDecCtx || e.m_audioStream < 0 || !e.m_pOutFormat)
        return false;
    // The decoded audio as it reaches us: interleaved, in the format,
    // channel count and rate that the input fixed at open.
    const AudioParams p =
        EncoderAudioParams(e.m_pAudioEncoder, e.m_audioOutRate, e.m_audioOutChannels, e.m_pOutFormat->name);
    AVCodecContext* ctx = e.m_pAudioEncCtx.get();
    ctx->codec_id = e.m_pAudioEncoder->id;
    ctx->codec_type = AVMEDIA_TYPE_AUDIO;
    ctx->sample_rate = p.sampleRate;
    av_channel_layout_uninit(&ctx->ch_layout);
    ctx->ch_layout = DefaultLayout(p.channels);
    ctx->sample_fmt = e.m_encSampleFmt;
    ctx->time_base = AVRational{1, p.sampleRate}; // frames stamped in samples
    if (e.m_pOutFormat->flags & AVFMT_GLOBALHEADER)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (IsExperimental(e.m_pAudioEncoder))
        ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    return true;
}

bool PrepareAudioFrame(CMediaEngine& e)
{
    const AVCodecContext* enc = e.m_pAudioEncCtx.get();
    const int sampleBytes = av_get_bytes_per_sample(enc->sample_fmt) * enc->ch_layout.nb_channels;
    if (sampleBytes <= 0)
        return false;
    const int bufferSamples = CMediaEngine::kAudioBufBytes / sampleBytes;
    // An encoder whose fixed frame does not fit the buffers cannot be fed.
    const bool fixedSize = enc->frame_size > 0 && !(e.m_pAudioEncoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    if (fixedSize && enc->frame_size > bufferSamples)
        return false;

    e.m_pAudioEncFrame.reset(av_frame_alloc());
    AVFrame* frame = e.m_pAudioEncFrame.get();
    if (!frame)
        return false;
    frame->format = enc->sample_fmt;
    frame->sample_rate = enc->sample_rate;
    frame->nb_samples = bufferSamples;
    if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
        return false;
    return true;
}

void ChooseEncoderThreads(CMediaEngine& e)
{
    SetThreads(e.m_pVideoEncCtx.get(), e.m_pVideoEncoder);
    SetThreads(e.m_pAudioEncCtx.get(), e.m_pAudioEncoder);
}
