#include "engine/decoder_open.h"

CodecContextPtr OpenStreamDecoder(const AVStream* stream, int threads, const AVCodec** decoder)
{
    return OpenStreamDecoder(stream->codecpar, stream->time_base, threads, decoder);
}

CodecContextPtr OpenStreamDecoder(const AVCodecParameters* params, AVRational timeBase, int threads,
                                  const AVCodec** decoder)
{
    const AVCodec* codec = avcodec_find_decoder(params->codec_id);
    if (decoder)
        *decoder = codec;
    if (!codec)
        return nullptr;
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), params) < 0)
        return nullptr;
    ctx->pkt_timebase = timeBase;
    ctx->thread_count = threads;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return nullptr;
    return ctx;
}
