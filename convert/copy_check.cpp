#include "convert/copy_check.h"
#include "convert/copied_stream.h"
#include "convert/memory_file.h"
#include "convert/muxer_check.h" // AddTrialStream

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace {
// Enough packets for any interleaving of the first packets of a few
// streams in a real file.
constexpr int kMaxSampleReads = 2000;

// Whether what was written reads back as the stream: the stream of the
// same kind is of the same codec and shape, and gives packets if any were
// written.
bool ReadsBackAs(MemoryFile& file, const AVOutputFormat* muxer, const AVCodecParameters* par, bool wrotePackets)
{
    file.pos = 0;
    MemoryIoPtr io = OpenMemory(file, false);
    if (!io)
        return false;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return false;
    raw->pb = io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The demuxer of the muxer's name where there is one: a trial file of a
    // few packets is too short for probing to tell some formats (a
    // transport stream of seven packets is taken for a program stream).
    if (avformat_open_input(&raw, nullptr, av_find_input_format(muxer->name), nullptr) != 0)
        return false;
    InputFormatPtr input(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return false;
    const int index = av_find_best_stream(raw, par->codec_type, -1, -1, nullptr, 0);
    if (index < 0)
        return false;
    const AVCodecParameters* back = raw->streams[index]->codecpar;
    if (back->codec_id != par->codec_id)
        return false;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && back->width > 0 && par->width > 0 &&
        (back->width != par->width || back->height != par->height))
        return false;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && back->ch_layout.nb_channels > 0 && par->ch_layout.nb_channels > 0 &&
        back->ch_layout.nb_channels != par->ch_layout.nb_channels)
        return false;
    if (!wrotePackets)
        return true;
    PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return false;
    while (av_read_frame(raw, pkt.get()) >= 0) {
        const bool ours = pkt->stream_index == index;
        av_packet_unref(pkt.get());
        if (ours)
            return true;
    }
    return false;
}

// Writes a file of the stream (and a stand-in companion of the other kind
// when given) with its sample packets to memory, then reads it back.
bool WritesAndReadsBack(const AVOutputFormat* muxer, const AVStream* in, const std::vector<PacketPtr>& samples,
                        const AVCodec* companion)
{
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, muxer, nullptr, nullptr) < 0 || !raw)
        return false;
    OutputFormatPtr oc(raw);
    AVStream* st = avformat_new_stream(oc.get(), nullptr);
    if (!st || !SetUpCopiedStream(st, in, muxer))
        return false;
    CodecContextPtr companionCtx;
    if (companion && !AddTrialStream(oc.get(), companion, companionCtx))
        return false;
    MemoryFile file;
    MemoryIoPtr io = OpenMemory(file, true);
    if (!io)
        return false;
    oc->pb = io.get();
    bool ok = avformat_write_header(oc.get(), nullptr) >= 0;
    PacketPtr pkt(av_packet_alloc());
    ok = ok && pkt;
    CCopiedTimes times(in);
    for (size_t i = 0; ok && i < samples.size(); ++i) {
        ok = av_packet_ref(pkt.get(), samples[i].get()) >= 0;
        if (!ok)
            break;
        pkt->stream_index = 0;
        times.Fill(pkt.get());
        av_packet_rescale_ts(pkt.get(), in->time_base, st->time_base);
        ok = av_interleaved_write_frame(oc.get(), pkt.get()) >= 0;
        av_packet_unref(pkt.get());
    }
    ok = ok && av_write_trailer(oc.get()) >= 0;
    avio_flush(io.get());
    oc->pb = nullptr;
    return ok && !file.data.empty() && ReadsBackAs(file, muxer, in->codecpar, !samples.empty());
}

// What the check's answer depends on in the stream's parameters.
std::string ParameterKey(const AVStream* in, bool withPackets)
{
    const AVCodecParameters* p = in->codecpar;
    std::string key = std::to_string(p->codec_type) + ':' + std::to_string(p->codec_id) + ':' +
                      std::to_string(p->codec_tag) + ':' + std::to_string(p->format) + ':' +
                      std::to_string(p->width) + 'x' + std::to_string(p->height) + ':' +
                      std::to_string(p->sample_rate) + ':' + std::to_string(p->ch_layout.nb_channels) + ':' +
                      std::to_string(p->profile) + ':' + std::to_string(p->level) + ':' +
                      std::to_string(in->time_base.num) + '/' + std::to_string(in->time_base.den) + (withPackets ? ":p:" : ":h:");
    if (p->extradata && p->extradata_size > 0)
        key.append(reinterpret_cast<const char*>(p->extradata), p->extradata_size);
    return key;
}
} // namespace

bool ReadStreamSamples(const std::string& path, const std::vector<int>& streams, int perStream,
                       StreamSamples& samples)
{
    samples.clear();
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) != 0)
        return false;
    InputFormatPtr input(opened);
    PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return false;
    size_t full = 0;
    for (int reads = 0; reads < kMaxSampleReads && full < streams.size(); ++reads) {
        const int got = av_read_frame(opened, pkt.get());
        if (got == AVERROR_EOF)
            break;
        if (got < 0)
            continue;
        const int index = pkt->stream_index;
        if (std::find(streams.begin(), streams.end(), index) != streams.end() &&
            static_cast<int>(samples[index].size()) < perStream) {
            PacketPtr kept(av_packet_alloc());
            if (!kept || av_packet_ref(kept.get(), pkt.get()) < 0)
                return false;
            samples[index].push_back(std::move(kept));
            if (static_cast<int>(samples[index].size()) == perStream)
                ++full;
        }
        av_packet_unref(pkt.get());
    }
    return true;
}

bool TryMuxerWithStream(const AVOutputFormat* muxer, const AVStream* in, const std::vector<PacketPtr>& samples)
{
    const AVMediaType type = in ? in->codecpar->codec_type : AVMEDIA_TYPE_UNKNOWN;
    if (!muxer || (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO))
        return false;
    if (WritesAndReadsBack(muxer, in, samples, nullptr))
        return true;
    // A muxer that wants both kinds of stream (PSP files) gets the stand-in
    // stream of its default encoder of the other kind, as a conversion
    // gives it a converted one.
    const AVCodec* other =
        avcodec_find_encoder(type == AVMEDIA_TYPE_VIDEO ? muxer->audio_codec : muxer->video_codec);
    return other && WritesAndReadsBack(muxer, in, samples, other);
}

bool MuxerTakesStream(const AVOutputFormat* muxer, const AVStream* in, const std::vector<PacketPtr>& samples)
{
    if (!muxer || !in)
        return false;
    static std::mutex lock;
    static std::map<std::pair<const AVOutputFormat*, std::string>, bool> cache;
    auto key = std::make_pair(muxer, ParameterKey(in, !samples.empty()));
    {
        std::lock_guard<std::mutex> hold(lock);
        const auto found = cache.find(key);
        if (found != cache.end())
            return found->second;
    }
    const bool takes = TryMuxerWithStream(muxer, in, samples);
    std::lock_guard<std::mutex> hold(lock);
    cache.emplace(std::move(key), takes);
    return takes;
}
