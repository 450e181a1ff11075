#include "tests/support/bitmap_subtitles.h"
#include "engine/ffmpeg_raii.h"

#include <cstring>
#include <memory>

namespace {
constexpr AVRational kMs{1, 1000};
constexpr int kBufferBytes = 1 << 20;

struct SubtitleFreer {
    void operator()(AVSubtitle* s) const { avsubtitle_free(s); }
};

// One cue: a box of colour 1 on a transparent ground, in the lower third.
bool FillCue(AVSubtitle& sub, const BitmapCue& cue, int width, int height)
{
    sub.pts = static_cast<int64_t>(cue.from * AV_TIME_BASE);
    sub.start_display_time = 0;
    sub.end_display_time = static_cast<uint32_t>((cue.to - cue.from) * 1000);
    sub.rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
    if (!sub.rects)
        return false;
    AVSubtitleRect* rect = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    if (!rect)
        return false;
    sub.rects[0] = rect;
    sub.num_rects = 1;
    rect->type = SUBTITLE_BITMAP;
    rect->w = width / 2;
    rect->h = height / 6;
    rect->x = width / 4;
    rect->y = height - 2 * rect->h;
    rect->nb_colors = 4;
    rect->linesize[0] = rect->w;
    rect->data[0] = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(rect->w) * rect->h));
    rect->data[1] = static_cast<uint8_t*>(av_mallocz(4 * sizeof(uint32_t)));
    if (!rect->data[0] || !rect->data[1])
        return false;
    std::memset(rect->data[0], 1, static_cast<size_t>(rect->w) * rect->h);
    const uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
    std::memcpy(rect->data[1], palette, sizeof(palette));
    return true;
}
} // namespace

bool WriteBitmapSubtitles(const std::string& path, const std::vector<BitmapCue>& cues, int width, int height)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (!codec)
        return false;
    CodecContextPtr enc(avcodec_alloc_context3(codec));
    if (!enc)
        return false;
    enc->width = width;
    enc->height = height;
    enc->time_base = AV_TIME_BASE_Q;
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "matroska", path.c_str()) < 0 || !raw)
        return false;
    const OutputFormatPtr oc(raw);
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc.get(), codec, nullptr) < 0)
        return false;
    AVStream* st = avformat_new_stream(oc.get(), nullptr);
    if (!st || avcodec_parameters_from_context(st->codecpar, enc.get()) < 0)
        return false;
    st->time_base = kMs;
    if (avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return false;
    const AvioPtr io(oc->pb);
    if (avformat_write_header(oc.get(), nullptr) < 0)
        return false;
    const BufferPtr buffer(static_cast<uint8_t*>(av_malloc(kBufferBytes)));
    const PacketPtr pkt(av_packet_alloc());
    if (!buffer || !pkt)
        return false;
    for (const BitmapCue& cue : cues) {
        AVSubtitle sub{};
        const std::unique_ptr<AVSubtitle, SubtitleFreer> owner(&sub);
        if (!FillCue(sub, cue, width, height))
            return false;
        const int bytes = avcodec_encode_subtitle(enc.get(), buffer.get(), kBufferBytes, &sub);
        if (bytes <= 0 || av_new_packet(pkt.get(), bytes) < 0)
            return false;
        std::memcpy(pkt->data, buffer.get(), static_cast<size_t>(bytes));
        pkt->pts = pkt->dts = av_rescale_q(sub.pts, AV_TIME_BASE_Q, st->time_base);
        pkt->duration = sub.end_display_time;
        pkt->stream_index = st->index;
        pkt->flags |= AV_PKT_FLAG_KEY;
        if (av_interleaved_write_frame(oc.get(), pkt.get()) < 0)
            return false;
    }
    const bool written = av_write_trailer(oc.get()) == 0;
    oc->pb = nullptr; // closed by its own holder
    return written;
}
