#include "engine/stream_choice.h"
#include "engine/decoder_open.h"

#include <algorithm>
#include <vector>

namespace {
// What the container says already rules the stream out.
CStreamFault HeaderFault(const AVCodecParameters* par)
{
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        if (par->sample_rate <= 0)
            return CStreamFault::NoSampleRate;
        if (par->ch_layout.nb_channels <= 0)
            return CStreamFault::NoChannels;
    } else if (par->width <= 0 || par->height <= 0) {
        return CStreamFault::NoPictureSize;
    }
    return CStreamFault::None;
}

// What the opened decoder says rules the stream out.
CStreamFault DecoderFault(const AVCodecContext* dec)
{
    if (dec->codec_type == AVMEDIA_TYPE_AUDIO) {
        if (dec->sample_rate <= 0)
            return CStreamFault::NoSampleRate;
        if (dec->ch_layout.nb_channels <= 0)
            return CStreamFault::NoChannels;
        if (dec->sample_fmt == AV_SAMPLE_FMT_NONE)
            return CStreamFault::DecoderRefused;
    } else {
        if (dec->width <= 0 || dec->height <= 0)
            return CStreamFault::NoPictureSize;
        if (dec->pix_fmt == AV_PIX_FMT_NONE)
            return CStreamFault::NoPixelFormat;
    }
    return CStreamFault::None;
}
// The order in which the streams of a kind are tried: those marked default,
// then the one FFmpeg ranks best (as ffplay chooses), then the rest by
// number. Cover art (a picture attached to a sound file) comes last: it is
// the video only of a file that has no other.
std::vector<int> Candidates(const AVFormatContext* input, AVMediaType type)
{
    std::vector<int> order, others, covers;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type != type)
            continue;
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            covers.push_back(static_cast<int>(i));
        else if (stream->disposition & AV_DISPOSITION_DEFAULT)
            order.push_back(static_cast<int>(i));
        else
            others.push_back(static_cast<int>(i));
    }
    const int best = av_find_best_stream(const_cast<AVFormatContext*>(input), type, -1, -1, nullptr, 0);
    const auto listed = [&order](int i) { return std::find(order.begin(), order.end(), i) != order.end(); };
    if (best >= 0 && !(input->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC) && !listed(best))
        order.push_back(best);
    for (const int i : others)
        if (!listed(i))
            order.push_back(i);
    order.insert(order.end(), covers.begin(), covers.end());
    return order;
}
} // namespace

namespace {
// Why the stream cannot be decoded (None: it can); its opened decoder and
// the decoder's description when it can.
CStreamFault StreamFault(const AVStream* stream, CodecContextPtr& decoder, const AVCodec*& codec)
{
    codec = nullptr;
    CStreamFault fault = HeaderFault(stream->codecpar);
    if (fault == CStreamFault::None) {
        decoder = OpenStreamDecoder(stream, 0, &codec);
        fault = !codec ? CStreamFault::NoDecoder : !decoder ? CStreamFault::DecoderRefused : DecoderFault(decoder.get());
    }
    return fault;
}
} // namespace

std::vector<int> DecodableStreams(const AVFormatContext* input, AVMediaType type)
{
    std::vector<int> streams;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type != type || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        CodecContextPtr decoder;
        const AVCodec* codec = nullptr;
        if (StreamFault(stream, decoder, codec) == CStreamFault::None)
            streams.push_back(static_cast<int>(i));
    }
    return streams;
}

CChosenStream ChooseStream(const AVFormatContext* input, AVMediaType type)
{
    CChosenStream chosen;
    for (const int i : Candidates(input, type)) {
        const AVStream* stream = input->streams[i];
        const AVCodec* codec = nullptr;
        CodecContextPtr decoder;
        const CStreamFault fault = StreamFault(stream, decoder, codec);
        if (fault == CStreamFault::None) {
            chosen.index = static_cast<int>(i);
            chosen.decoder = std::move(decoder);
            chosen.codec = codec;
            return chosen;
        }
        if (chosen.fault == CStreamFault::None) {
            chosen.fault = fault;
            chosen.faultCodec = avcodec_get_name(stream->codecpar->codec_id);
        }
    }
    return chosen;
}

const char* StreamFaultText(CStreamFault fault)
{
    switch (fault) {
    case CStreamFault::None:
        return "";
    case CStreamFault::NoDecoder:
        return "no decoder";
    case CStreamFault::DecoderRefused:
        return "the decoder refused its parameters";
    case CStreamFault::NoSampleRate:
        return "0 Hz";
    case CStreamFault::NoChannels:
        return "0 channels";
    case CStreamFault::NoPictureSize:
        return "0x0";
    case CStreamFault::NoPixelFormat:
        return "no pixel format";
    }
    return "";
}
