#include "convert/muxer_check.h"
#include "convert/encoder_adapt.h"
#include "convert/encoder_setup.h"
#include "engine/frame_rate.h"
#include "engine/convert_control.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace {
// The stand-in input: a small 4:2:0 picture at 25 fps, 48 kHz stereo.
// Large enough for every size rule to have a fitting size.
constexpr int kTrialW = 256;
constexpr int kTrialH = 144;
constexpr int kTrialRate = 48000;
constexpr int kTrialChannels = 2;

struct DynBufCloser {
    void operator()(AVIOContext* io) const
    {
        uint8_t* data = nullptr;
        avio_close_dyn_buf(io, &data);
        av_free(data);
    }
};
using DynBufPtr = std::unique_ptr<AVIOContext, DynBufCloser>;

bool SetUpVideo(AVCodecContext* ctx, const AVCodec* encoder)
{
    const AVPixelFormat fmt = ChooseEncoderPixelFormat(encoder, AV_PIX_FMT_YUV420P);
    if (fmt == AV_PIX_FMT_NONE)
        return false;
    VideoSource src;
    src.width = kTrialW;
    src.height = kTrialH;
    src.frameRate = kFallbackFrameRate;
    int w = 0, h = 0;
    return ConfigureVideoEncoder(ctx, encoder, src, fmt, w, h);
}

bool SetUpAudio(AVCodecContext* ctx, const AVCodec* encoder, const char* muxerName)
{
    const AVSampleFormat fmt = ChooseSampleFormat(encoder, AV_SAMPLE_FMT_S16);
    if (fmt == AV_SAMPLE_FMT_NONE)
        return false;
    const AudioParams p = EncoderAudioParams(encoder, kTrialRate, kTrialChannels, muxerName);
    ctx->codec_id = encoder->id;
    ctx->codec_type = AVMEDIA_TYPE_AUDIO;
    ctx->sample_fmt = fmt;
    ctx->sample_rate = p.sampleRate;
    av_channel_layout_uninit(&ctx->ch_layout);
    av_channel_layout_default(&ctx->ch_layout, p.channels);
    ctx->time_base = AVRational{1, p.sampleRate};
    if (IsExperimental(encoder))
        ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    return true;
}

struct WrongOutput {
    const char* muxer;
    const char* encoder;
};

// Pairs that the muxer writes without complaint but that read back as
// something else or not at all, so the file is not what the user chose:
// - FLV's uncompressed PCM is read back as little-endian: big-endian
//   samples come back byte-swapped (noise).
// - ASF, AVI and Matroska store H.263+ under the plain H.263 tag, and
//   lossless JPEG under the baseline JPEG tag.
// - MP4-family files store MPEG audio layer 2 under the one MPEG-1 audio
//   object type, which readers take for layer 3.
// - Sonic has no tag of its own in ASF, AVI and Matroska: the files do not
//   open again.
// - QuickTime has no tag for planar 4:2:0 raw video: the file does not open.
// - AVI refuses a packet that FLAC gives at the end of a real conversion
//   (after encoded frames, so the header trial does not reach it).
const WrongOutput kWrongOutputs[] = {
    {"flv", "pcm_s16be"}, {"asf", "h263p"},       {"avi", "h263p"},     {"matroska", "h263p"},
    {"asf", "ljpeg"},     {"avi", "ljpeg"},       {"matroska", "ljpeg"}, {"mp4", "mp2"},
    {"ipod", "mp2"},      {"psp", "mp2"},         {"3gp", "mp2"},       {"3g2", "mp2"},
    {"mov", "rawvideo"},  {"asf", "sonic"},       {"asf", "sonicls"},   {"avi", "sonic"},
    {"avi", "sonicls"},   {"matroska", "sonic"},  {"matroska", "sonicls"}, {"avi", "flac"},
};

bool IsWrongOutput(const char* muxer, const char* encoder)
{
    for (const WrongOutput& w : kWrongOutputs)
        if (std::strcmp(w.muxer, muxer) == 0 && std::strcmp(w.encoder, encoder) == 0)
            return true;
    return false;
}

// Drains the encoder without a frame and writes what it gives: some end
// with a packet of their own (FLAC's final stream information, which AVI
// refuses). An encoder that gives nothing writes nothing.
bool WritesFlush(AVFormatContext* oc, AVCodecContext* ctx)
{
    PacketPtr pkt(av_packet_alloc());
    if (!pkt || avcodec_send_frame(ctx, nullptr) < 0)
        return true;
    while (avcodec_receive_packet(ctx, pkt.get()) >= 0) {
        pkt->stream_index = 0;
        av_packet_rescale_ts(pkt.get(), ctx->time_base, oc->streams[0]->time_base);
        if (av_interleaved_write_frame(oc, pkt.get()) < 0)
            return false;
    }
    return true;
}

// Writes the header and trailer of a file with the encoder's stream (and
// the companion's, when given) to memory.
bool WritesHeader(const AVOutputFormat* muxer, const AVCodec* encoder, const AVCodec* companion)
{
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, muxer, nullptr, nullptr) < 0 || !raw)
        return false;
    OutputFormatPtr oc(raw);
    CodecContextPtr ctx, ctx2;
    if (!AddTrialStream(oc.get(), encoder, ctx) || (companion && !AddTrialStream(oc.get(), companion, ctx2)))
        return false;
    AVIOContext* io = nullptr;
    if (avio_open_dyn_buf(&io) < 0)
        return false;
    DynBufPtr buffer(io);
    oc->pb = io;
    const bool ok = avformat_write_header(oc.get(), nullptr) >= 0 && WritesFlush(oc.get(), ctx.get()) &&
                    av_write_trailer(oc.get()) >= 0;
    oc->pb = nullptr;
    return ok;
}
} // namespace

bool AddTrialStream(AVFormatContext* oc, const AVCodec* encoder, CodecContextPtr& ctx)
{
    AVStream* st = avformat_new_stream(oc, nullptr);
    ctx.reset(avcodec_alloc_context3(encoder));
    if (!st || !ctx)
        return false;
    const bool configured = encoder->type == AVMEDIA_TYPE_VIDEO ? SetUpVideo(ctx.get(), encoder)
                                                                 : SetUpAudio(ctx.get(), encoder, oc->oformat->name);
    if (!configured)
        return false;
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(ctx.get(), encoder, nullptr) < 0)
        return false;
    st->time_base = ctx->time_base;
    return avcodec_parameters_from_context(st->codecpar, ctx.get()) >= 0;
}

bool TryMuxerWithEncoder(const AVOutputFormat* muxer, const AVCodec* encoder)
{
    if (!muxer || !encoder || (encoder->type != AVMEDIA_TYPE_VIDEO && encoder->type != AVMEDIA_TYPE_AUDIO))
        return false;
    if (IsWrongOutput(muxer->name, encoder->name))
        return false;
    // No query of the muxer first: Matroska, for one, answers no for every
    // codec it stores through its compatibility tags, which work.
    if (WritesHeader(muxer, encoder, nullptr))
        return true;
    // Some muxers want both kinds of stream (PSP files, for one): try again
    // with the muxer's default encoder of the other kind beside it.
    const AVCodec* other =
        avcodec_find_encoder(encoder->type == AVMEDIA_TYPE_VIDEO ? muxer->audio_codec : muxer->video_codec);
    return other && other != encoder && WritesHeader(muxer, encoder, other);
}

bool MuxerTakesEncoder(const AVOutputFormat* muxer, const AVCodec* encoder)
{
    static std::mutex lock;
    static std::map<std::pair<const AVOutputFormat*, const AVCodec*>, bool> cache;
    const auto key = std::make_pair(muxer, encoder);
    {
        std::lock_guard<std::mutex> hold(lock);
        const auto found = cache.find(key);
        if (found != cache.end())
            return found->second;
    }
    const bool takes = TryMuxerWithEncoder(muxer, encoder);
    std::lock_guard<std::mutex> hold(lock);
    cache.emplace(key, takes);
    return takes;
}
