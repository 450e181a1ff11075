#include "snapshot/png_encoder.h"

#include "engine/ffmpeg_raii.h"

#include <cstring>

namespace {
// A frame of our own buffer holding a copy of the image.
FramePtr MakeFrame(const std::vector<uint8_t>& rgb, int w, int h)
{
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = w;
    frame->height = h;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    for (int y = 0; y < h; ++y)
        std::memcpy(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], rgb.data() + y * rowBytes,
                    rowBytes);
    return frame;
}

CodecContextPtr OpenPngEncoder(int w, int h)
{
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!encoder)
        return nullptr;
    CodecContextPtr ctx(avcodec_alloc_context3(encoder));
    if (!ctx)
        return nullptr;
    ctx->codec_type = AVMEDIA_TYPE_VIDEO;
    ctx->bit_rate = 400000;
    ctx->width = w;
    ctx->height = h;
    ctx->time_base = AVRational{1, 25};
    ctx->pix_fmt = AV_PIX_FMT_RGB24;
    if (avcodec_open2(ctx.get(), encoder, nullptr) < 0)
        return nullptr;
    return ctx;
}
} // namespace

bool EncodePng(const std::vector<uint8_t>& rgb, int w, int h, std::vector<uint8_t>& png)
{
    png.clear();
    if (w <= 0 || h <= 0 || rgb.size() < static_cast<size_t>(w) * h * 3)
        return false;
    CodecContextPtr ctx = OpenPngEncoder(w, h);
    FramePtr frame = MakeFrame(rgb, w, h);
    PacketPtr packet(av_packet_alloc());
    if (!ctx || !frame || !packet)
        return false;
    // One picture in, the encoder drained: one packet out.
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || avcodec_send_frame(ctx.get(), nullptr) < 0)
        return false;
    if (avcodec_receive_packet(ctx.get(), packet.get()) < 0 || packet->size <= 0)
        return false;
    png.assign(packet->data, packet->data + packet->size);
    return true;
}
