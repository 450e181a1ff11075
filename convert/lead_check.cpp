#include "convert/lead_check.h"
#include "convert/memory_file.h"
#include "convert/muxer_check.h" // AddTrialStream
#include "engine/engine_report.h" // CFFmpegLogMuted

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace {
// Pictures written before the origin, and from it on.
constexpr int kLeadPictures = 3;
constexpr int kShownPictures = 4;

// Sends the trial's pictures (null: the end) and writes what comes out.
bool EncodeAndWrite(AVFormatContext* oc, AVCodecContext* ctx, const AVFrame* frame, AVPacket* pkt)
{
    if (avcodec_send_frame(ctx, frame) < 0)
        return false;
    for (;;) {
        const int got = avcodec_receive_packet(ctx, pkt);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return true;
        if (got < 0)
            return false;
        pkt->stream_index = 0;
        av_packet_rescale_ts(pkt, ctx->time_base, oc->streams[0]->time_base);
        if (av_interleaved_write_frame(oc, pkt) < 0)
            return false;
    }
}

// companion: a stream of the other kind beside it, for muxers that want
// both (PSP files); it gets no packets.
bool WriteTrial(const AVOutputFormat* muxer, const AVCodec* encoder, const AVCodec* companion, MemoryFile& file)
{
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, muxer, nullptr, nullptr) < 0 || !raw)
        return false;
    OutputFormatPtr oc(raw);
    CodecContextPtr ctx, companionCtx;
    if (!AddTrialStream(oc.get(), encoder, ctx) || (companion && !AddTrialStream(oc.get(), companion, companionCtx)))
        return false;
    MemoryIoPtr io = OpenMemory(file, true);
    FramePtr frame(av_frame_alloc());
    PacketPtr pkt(av_packet_alloc());
    if (!io || !frame || !pkt)
        return false;
    oc->pb = io.get();
    frame->format = ctx->pix_fmt;
    frame->width = ctx->width;
    frame->height = ctx->height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return false;
    const AVRational rate = ctx->framerate.num > 0 && ctx->framerate.den > 0 ? ctx->framerate : AVRational{25, 1};
    const int64_t step = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), ctx->time_base));
    bool ok = avformat_write_header(oc.get(), nullptr) >= 0;
    for (int i = -kLeadPictures; ok && i < kShownPictures; ++i) {
        ok = av_frame_make_writable(frame.get()) >= 0;
        for (int p = 0; ok && p < AV_NUM_DATA_POINTERS && frame->buf[p]; ++p)
            std::memset(frame->buf[p]->data, 0x80, frame->buf[p]->size);
        frame->pts = i * step;
        ok = ok && EncodeAndWrite(oc.get(), ctx.get(), frame.get(), pkt.get());
    }
    ok = ok && EncodeAndWrite(oc.get(), ctx.get(), nullptr, pkt.get()) && av_write_trailer(oc.get()) >= 0;
    avio_flush(io.get());
    oc->pb = nullptr;
    return ok && !file.data.empty();
}

// How many pictures the file shows: its packets not marked to be
// discarded; -1 when it does not read back.
int ShownPictures(MemoryFile& file, const AVOutputFormat* muxer)
{
    file.pos = 0;
    MemoryIoPtr io = OpenMemory(file, false);
    AVFormatContext* raw = avformat_alloc_context();
    if (!io || !raw) {
        avformat_free_context(raw);
        return -1;
    }
    raw->pb = io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&raw, nullptr, av_find_input_format(muxer->name), nullptr) != 0)
        return -1;
    InputFormatPtr input(raw);
    PacketPtr pkt(av_packet_alloc());
    if (!pkt || avformat_find_stream_info(raw, nullptr) < 0)
        return -1;
    int shown = 0;
    while (av_read_frame(raw, pkt.get()) >= 0) {
        if (raw->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(pkt->flags & AV_PKT_FLAG_DISCARD))
            ++shown;
        av_packet_unref(pkt.get());
    }
    return shown;
}
} // namespace

bool TryMuxerHidesLead(const AVOutputFormat* muxer)
{
    const AVCodec* encoder = muxer ? avcodec_find_encoder(muxer->video_codec) : nullptr;
    if (!encoder)
        return false;
    // A trial's failures say nothing about the user's conversion.
    CFFmpegLogMuted muted;
    MemoryFile file;
    const AVCodec* companion = avcodec_find_encoder(muxer->audio_codec);
    if (!WriteTrial(muxer, encoder, nullptr, file)) {
        file = MemoryFile{};
        if (!companion || !WriteTrial(muxer, encoder, companion, file))
            return false;
    }
    // The pictures before the origin do not show; the last one may not
    // either (an edit list that ends where it begins).
    const int shown = ShownPictures(file, muxer);
    return shown > 0 && shown <= kShownPictures;
}

bool MuxerHidesLead(const AVOutputFormat* muxer)
{
    if (!muxer)
        return false;
    static std::mutex lock;
    static std::map<const AVOutputFormat*, bool> cache;
    {
        std::lock_guard<std::mutex> hold(lock);
        const auto found = cache.find(muxer);
        if (found != cache.end())
            return found->second;
    }
    const bool hides = TryMuxerHidesLead(muxer);
    std::lock_guard<std::mutex> hold(lock);
    cache.emplace(muxer, hides);
    return hides;
}
