// Encoder parameters and the converters in front of the encoders.
#include "convert/encoder_setup.h"
#include "convert/audio_track.h"
#include "convert/conversion.h"
#include "convert/encoder_adapt.h"
#include "convert/encoder_formats.h"
#include "convert/encoder_rules.h"
#include "convert/convert_context.h"
#include "engine/convert_control.h"
#include "platform/memory_reuse.h"
#include "platform/thread_priority.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/timecode.h>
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

// What the output's video encoder is made from, to make more of the same.
struct VideoRecipe {
    const AVCodec* encoder = nullptr;
    VideoSource source;
    AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
    int extraFlags = 0;
    int threads = -1;
};

VideoSource SourceOf(const CConvertContext& e)
{
    const AVStream* in = e.InputFormat()->streams[e.VideoStreamIndex()];
    const AVCodecContext* dec = e.VideoDecoder();
    const CMediaInput::PictureGeometry geometry = e.SourceGeometry();
    VideoSource src;
    src.width = geometry.width;
    src.height = geometry.height;
    // Cover art has no rate of its own: the still gets the usual one. The
    // rate is FFmpeg's guess, as the command line takes it: a stream's
    // r_frame_rate may be its field rate (raw H.264 under FFmpeg 7), which
    // would give every picture twice. The guess reads the stream only.
    src.frameRate = (in->disposition & AV_DISPOSITION_ATTACHED_PIC)
                        ? AVRational{0, 1}
                        : av_guess_frame_rate(const_cast<AVFormatContext*>(e.InputFormat()),
                                              const_cast<AVStream*>(in), nullptr);
    src.gopSize = dec->gop_size;
    src.sampleAspect = geometry.sampleAspect;
    src.pixFmt = geometry.pixFmt;
    src.primaries = dec->color_primaries;
    src.transfer = dec->color_trc;
    src.colours = ColoursOf(dec);
    src.muxerName = e.OutputFormat() ? e.OutputFormat()->name : nullptr;
    return src;
}

bool IsRgb(AVPixelFormat fmt)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
    return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

// The output says what the source's pixels are: its primaries and transfer
// always; its matrix and range where YUV stays YUV (the scaler keeps both).
void SetEncoderColours(AVCodecContext* ctx, const VideoSource& in, AVPixelFormat encFmt)
{
    ctx->color_primaries = in.primaries;
    ctx->color_trc = in.transfer;
    if (in.pixFmt != AV_PIX_FMT_NONE && !IsRgb(in.pixFmt) && !IsRgb(encFmt)) {
        ctx->colorspace = in.colours.space;
        ctx->color_range = FullRange(in.pixFmt, in.colours) ? AVCOL_RANGE_JPEG : in.colours.range;
    }
}

CodecContextPtr OpenVideoEncoder(const VideoRecipe& r, int64_t firstPts)
{
    CodecContextPtr ctx(avcodec_alloc_context3(r.encoder));
    int w = 0, h = 0;
    if (!ctx || !ConfigureVideoEncoder(ctx.get(), r.encoder, r.source, r.pixFmt, w, h))
        return nullptr;
    ctx->flags |= r.extraFlags;
    if (r.threads >= 0)
        ctx->thread_count = r.threads;
    // MPEG-1/2 GOP time codes count the encoder's pictures from the one it
    // is given to start with: a run's encoder starts at the run's first.
    AVTimecode tc;
    if (firstPts > 0 && firstPts <= INT_MAX && ctx->priv_data &&
        av_timecode_init(&tc, ctx->framerate, 0, static_cast<int>(firstPts), nullptr) == 0) {
        char text[AV_TIMECODE_STR_SIZE];
        av_opt_set(ctx->priv_data, "gop_timecode", av_timecode_make_string(&tc, text, 0), 0);
    }
    if (avcodec_open2(ctx.get(), r.encoder, nullptr) < 0)
        return nullptr;
    return ctx;
}

bool SameExtradata(const AVCodecContext* a, const AVCodecContext* b)
{
    return a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, a->extradata_size) == 0);
}

size_t PictureBytes(AVPixelFormat fmt, int w, int h)
{
    const int bytes = av_image_get_buffer_size(fmt, w, h, 1);
    return bytes > 0 ? static_cast<size_t>(bytes) : 0;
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
    // processor keeps them all busy (and the file is a little smaller,
    // having fewer slice starts).
    if (caps & AV_CODEC_CAP_SLICE_THREADS) {
        int threads = std::min(std::max(1, processors), kMostThreads);
        if (height > 0)
            threads = std::min(threads, (height + 15) / 16);
        return threads;
    }
    return -1;
}

AVPixelFormat ChoosePixelFormat(const AVCodec* encoder, AVPixelFormat wanted)
{
    if (!encoder || encoder->type != AVMEDIA_TYPE_VIDEO)
        return AV_PIX_FMT_NONE;
    return ChooseFromList(EncoderPixelFormats(encoder), wanted, AV_PIX_FMT_NONE);
}

AVSampleFormat ChooseSampleFormat(const AVCodec* encoder, AVSampleFormat wanted)
{
    if (!encoder || encoder->type != AVMEDIA_TYPE_AUDIO)
        return AV_SAMPLE_FMT_NONE;
    // An encoder that lists the wanted format only in its other layout
    // (planar for packed) gets that: the same sample type, so a downmix is
    // as loud as it is in float, and no precision is lost.
    const AVSampleFormat* list = EncoderSampleFormats(encoder);
    const auto listed = [list](AVSampleFormat f) {
        return f != AV_SAMPLE_FMT_NONE && ChooseFromList(list, f, AV_SAMPLE_FMT_NONE) == f;
    };
    if (!listed(wanted)) {
        for (AVSampleFormat sibling : {av_get_planar_sample_fmt(wanted), av_get_packed_sample_fmt(wanted)})
            if (listed(sibling))
                return sibling;
    }
    return ChooseFromList(list, wanted, AV_SAMPLE_FMT_NONE);
}

AVPixelFormat ChooseEncoderPixelFormat(const AVCodec* encoder, AVPixelFormat wanted)
{
    AVPixelFormat fmt = ChoosePixelFormat(encoder, wanted);
    if (encoder && encoder->id == AV_CODEC_ID_SNOW)
        fmt = AV_PIX_FMT_YUV420P;
    return AdaptPixelFormat(encoder, fmt, wanted);
}

bool ConfigureVideoEncoder(AVCodecContext* ctx, const AVCodec* encoder, const VideoSource& in, AVPixelFormat encFmt,
                           int& outW, int& outH, SDL_Rect* picture)
{
    VideoParams p = VideoParamsFor(encoder->id, in.frameRate, in.width, in.height);
    // A size that no profile of the encoder fits stays as it is: the
    // encoder's own refusal at open then says why.
    AdaptVideoSize(encoder->id, encFmt, p.width, p.height);
    FitMuxerPictureLimit(encoder->id, in.muxerName, encFmt, p.width, p.height);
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
    if (p.pictureBitsCap > 0 && p.timeBase.num > 0) {
        // A buffer of the cap, filled again within each frame's time: the
        // rate control codes a picture that would not fit it again with a
        // coarser quantiser, whatever the fixed one.
        ctx->rc_buffer_size = p.pictureBitsCap;
        ctx->rc_initial_buffer_occupancy = p.pictureBitsCap;
        ctx->rc_max_rate = static_cast<int64_t>(p.pictureBitsCap) * p.timeBase.den / p.timeBase.num;
        ctx->rc_max_available_vbv_use = 1.0f;
    }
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
    // x265 writes its banner and notes to the terminal itself, past FFmpeg's
    // log: it is told to say nothing (its failures still come back as
    // errors from the encoder).
    if (std::strcmp(encoder->name, "libx265") == 0 && ctx->priv_data)
        av_opt_set(ctx->priv_data, "x265-params", "log-level=none", 0);
    outW = p.width;
    outH = p.height;
    ctx->width = outW;
    ctx->height = outH;
    // A fixed or adapted size keeps the source's display aspect: by the
    // sample aspect where the codec can code one that carries it, else
    // between black bars in a frame of the nearest one it codes.
    const AVRational sar = OutputSampleAspect(in.sampleAspect, in.width, in.height, outW, outH);
    const AVRational coded = CodedSampleAspect(encoder->id, sar, outW, outH);
    int alignW = 1, alignH = 1;
    if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(encFmt)) {
        alignW = 1 << d->log2_chroma_w;
        alignH = 1 << d->log2_chroma_h;
    }
    const SDL_Rect box = FitPicture(av_q2d(sar) * outW / outH, coded, outW, outH, alignW, alignH);
    const bool bars = box.w != outW || box.h != outH;
    ctx->sample_aspect_ratio = bars ? coded : sar;
    if (picture)
        *picture = box;
    SetEncoderColours(ctx, in, encFmt);
    return true;
}

bool SetupVideoEncoder(const CConvertContext& e, CConversion& c)
{
    if (!c.m_pVideoEncoder || !c.m_pVideoEncCtx || !e.VideoDecoder() || e.VideoStreamIndex() < 0 || !e.InputFormat())
        return false;
    const VideoSource src = SourceOf(e);
    int w = 0, h = 0;
    if (!ConfigureVideoEncoder(c.m_pVideoEncCtx.get(), c.m_pVideoEncoder, src, c.m_encPixFmt, w, h,
                               &c.m_pictureRect))
        return false;
    c.m_outRect = SDL_Rect{0, 0, w, h};
    return true;
}

AudioParams EncoderAudioParams(const AVCodec* encoder, int inRate, int inChannels, const char* muxerName)
{
    AudioParams p = AudioParamsFor(encoder->id, EncoderSampleRates(encoder), inRate, inChannels, muxerName);
    p.sampleRate = MuxerSampleRate(encoder->id, muxerName, AdaptSampleRate(encoder, p.sampleRate));
    p.channels = AdaptChannels(encoder, p.channels);
    return p;
}

bool SetupAudioEncoder(const CConvertContext& e, const AVCodec* encoder, CAudioTrackOut& t)
{
    if (!encoder || !t.encoder || !t.decoder || !e.OutputFormat())
        return false;
    // The decoded audio as it reaches us: in the packed format, channel
    // count and rate of the track's decoder.
    const CMediaInput::PcmFormat pcm = t.pcm;
    const AudioParams p = EncoderAudioParams(encoder, pcm.rate, pcm.channels, e.OutputFormat()->name);
    AVCodecContext* ctx = t.encoder.get();
    ctx->codec_id = encoder->id;
    ctx->codec_type = AVMEDIA_TYPE_AUDIO;
    ctx->sample_rate = p.sampleRate;
    av_channel_layout_uninit(&ctx->ch_layout);
    ctx->ch_layout = DefaultLayout(p.channels);
    ctx->sample_fmt = t.encSampleFmt;
    ctx->time_base = AVRational{1, p.sampleRate}; // frames stamped in samples
    if (e.OutputFormat()->flags & AVFMT_GLOBALHEADER)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (IsExperimental(encoder))
        ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    return true;
}

bool PrepareAudioFrame(const AVCodec* encoder, CAudioTrackOut& t)
{
    const AVCodecContext* enc = t.encoder.get();
    const int sampleBytes = av_get_bytes_per_sample(enc->sample_fmt) * enc->ch_layout.nb_channels;
    if (sampleBytes <= 0)
        return false;
    const int bufferSamples = CMediaInput::kAudioBufBytes / sampleBytes;
    // An encoder whose fixed frame does not fit the buffers cannot be fed.
    const bool fixedSize = enc->frame_size > 0 && !(encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    if (fixedSize && enc->frame_size > bufferSamples)
        return false;

    t.outPacket.reset(av_packet_alloc());
    t.encFrame.reset(av_frame_alloc());
    AVFrame* frame = t.encFrame.get();
    if (!frame || !t.outPacket)
        return false;
    frame->format = enc->sample_fmt;
    frame->sample_rate = enc->sample_rate;
    frame->nb_samples = bufferSamples;
    if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
        return false;
    return true;
}

namespace {
// The runs' plan for the video encoder (set up, not yet open) on this many
// processors, without its opener.
ChunkPlan PlanFor(const CConversion& c, int processors)
{
    // The pictures that wait are in the encoder's geometry: decoded ones
    // that have it, or ones scaled to it.
    return PlanChunks(c.m_pVideoEncoder, processors, c.m_pVideoEncCtx->gop_size,
                      PictureBytes(c.m_encPixFmt, c.m_outW, c.m_outH));
}
} // namespace

void ChooseEncoderThreads(CConversion& c)
{
    SetThreads(c.m_pVideoEncCtx.get(), c.m_pVideoEncoder);
    for (const auto& track : c.m_audioTracks)
        SetThreads(track->encoder.get(), c.m_pAudioEncoder);
    c.m_videoChunks = ChunkPlan{};
    // The stream's encoder describes the runs' encoders: a slice count is in
    // the header of some (MPEG-4 marks its resync points there), so it gets
    // the runs' share of the processors.
    if (AVCodecContext* ctx = c.m_pVideoEncCtx.get()) {
        const int processors = UsableProcessors();
        c.m_videoChunks = PlanFor(c, processors);
        if (c.m_videoChunks.workers > 1)
            ctx->thread_count = EncoderThreadCount(c.m_pVideoEncoder, processors / c.m_videoChunks.workers, c.m_outH);
    }
}

void ChooseVideoChunks(const CConvertContext& e, CConversion& c)
{
    ChunkPlan plan = std::exchange(c.m_videoChunks, ChunkPlan{});
    AVCodecContext* stream = c.m_pVideoEncCtx.get();
    if (!stream || !avcodec_is_open(stream) || plan.workers < 2)
        return;
    const VideoRecipe recipe{c.m_pVideoEncoder, SourceOf(e), c.m_encPixFmt, stream->flags & AV_CODEC_FLAG_GLOBAL_HEADER,
                             stream->thread_count};
    plan.open = [recipe](int64_t firstPts) { return OpenVideoEncoder(recipe, firstPts); };
    // Each run's encoder must describe the stream as the stream's own does.
    const CodecContextPtr probe = plan.open(0);
    if (!probe || !SameExtradata(probe.get(), stream))
        return;
    // Every run opens an encoder whose picture pool is allocated (and
    // zeroed) afresh: the memory of the run before is reused.
    KeepFreedMemoryForReuse();
    c.m_videoChunks = std::move(plan);
}
