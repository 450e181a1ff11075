#include "convert/track_check.h"
#include "convert/memory_file.h"
#include "convert/muxer_check.h"
#include "engine/engine_report.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace {
// One stream of a trial file: made by an encoder set up as a conversion
// would, or given by its kind and codec alone. Streams marked sample get a
// packet, so that muxers that keep a track only with data keep them.
struct TrialStream {
    const AVCodec* encoder = nullptr;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID id = AV_CODEC_ID_NONE;
    bool sample = false;
    std::map<std::string, std::string> tags{};
    int disposition = 0;
};

// A stream as the trial file reads back.
struct SeenStream {
    AVMediaType type;
    AVCodecID id;
    std::map<std::string, std::string> tags;
    int disposition;
};


// The streams of a file in memory, as a demuxer finds them; false when no
// demuxer opens it.
bool ReadBack(MemoryFile& file, std::vector<SeenStream>& seen)
{
    file.pos = 0;
    MemoryIoPtr io = OpenMemory(file, false);
    AVFormatContext* raw = avformat_alloc_context();
    if (!io || !raw) {
        avformat_free_context(raw);
        return false;
    }
    raw->pb = io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure the open frees the context.
    if (avformat_open_input(&raw, nullptr, nullptr, nullptr) < 0)
        return false;
    InputFormatPtr input(raw);
    avformat_find_stream_info(input.get(), nullptr);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        SeenStream s{st->codecpar->codec_type, st->codecpar->codec_id, {}, st->disposition};
        const AVDictionaryEntry* tag = nullptr;
        while ((tag = av_dict_get(st->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
            s.tags[tag->key] = tag->value;
        seen.push_back(std::move(s));
    }
    return true;
}

bool AddStream(AVFormatContext* oc, const TrialStream& t, std::vector<CodecContextPtr>& encoders)
{
    AVStream* st = nullptr;
    if (t.encoder) {
        encoders.emplace_back();
        if (!AddTrialStream(oc, t.encoder, encoders.back()))
            return false;
        st = oc->streams[oc->nb_streams - 1];
    } else {
        st = avformat_new_stream(oc, nullptr);
        if (!st)
            return false;
        st->codecpar->codec_type = t.type;
        st->codecpar->codec_id = t.id;
        st->time_base = AVRational{1, 1000};
        if (t.type == AVMEDIA_TYPE_ATTACHMENT) {
            // An attached file: a few bytes, a name and a type.
            static const uint8_t kFile[4] = {0, 1, 0, 0};
            st->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(sizeof kFile + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!st->codecpar->extradata)
                return false;
            std::memcpy(st->codecpar->extradata, kFile, sizeof kFile);
            st->codecpar->extradata_size = sizeof kFile;
        }
    }
    for (const auto& [key, value] : t.tags)
        av_dict_set(&st->metadata, key.c_str(), value.c_str(), 0);
    st->disposition = t.disposition;
    return true;
}

// Writes one small packet into stream index.
bool WriteSample(AVFormatContext* oc, int index)
{
    // A short text as a timed text sample has it: a length, then the text.
    static const uint8_t kPayload[3] = {0, 1, 'x'};
    PacketPtr pkt(av_packet_alloc());
    if (!pkt || av_new_packet(pkt.get(), sizeof kPayload) < 0)
        return false;
    std::memcpy(pkt->data, kPayload, sizeof kPayload);
    const AVRational tb = oc->streams[index]->time_base;
    pkt->stream_index = index;
    pkt->pts = pkt->dts = 0;
    pkt->duration = av_rescale_q(1, AVRational{1, 2}, tb);
    pkt->flags |= AV_PKT_FLAG_KEY;
    return av_interleaved_write_frame(oc, pkt.get()) >= 0;
}

// Writes a file of the given streams to memory; with seen, reads it back.
// False when the muxer refuses it (or, with seen, no demuxer reads it).
bool Try(const AVOutputFormat* muxer, const std::vector<TrialStream>& streams, std::vector<SeenStream>* seen)
{
    // A refusal is an answer here, not a failure to report.
    CFFmpegLogMuted muted;
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, muxer, nullptr, nullptr) < 0 || !raw)
        return false;
    OutputFormatPtr oc(raw);
    std::vector<CodecContextPtr> encoders;
    for (const TrialStream& t : streams)
        if (!AddStream(oc.get(), t, encoders))
            return false;
    MemoryFile file;
    MemoryIoPtr io = OpenMemory(file, true);
    if (!io)
        return false;
    oc->pb = io.get();
    oc->flags |= AVFMT_FLAG_CUSTOM_IO;
    bool ok = avformat_write_header(oc.get(), nullptr) >= 0;
    for (size_t i = 0; ok && i < streams.size(); ++i)
        if (streams[i].sample)
            ok = WriteSample(oc.get(), static_cast<int>(i));
    ok = ok && av_write_trailer(oc.get()) >= 0;
    avio_flush(io.get());
    oc->pb = nullptr;
    if (!ok || !seen)
        return ok;
    return ReadBack(file, *seen);
}

const SeenStream* FindSeen(const std::vector<SeenStream>& seen, AVMediaType type, AVCodecID id)
{
    for (const SeenStream& s : seen)
        if (s.type == type && s.id == id)
            return &s;
    return nullptr;
}

// Whether a track of type and id goes in and reads back as itself.
bool TakesTrack(const AVOutputFormat* muxer, AVMediaType type, AVCodecID id)
{
    TrialStream t;
    t.type = type;
    t.id = id;
    t.sample = type != AVMEDIA_TYPE_ATTACHMENT;
    if (type == AVMEDIA_TYPE_ATTACHMENT)
        t.tags = {{"filename", "trial.ttf"}, {"mimetype", "application/x-truetype-font"}};
    std::vector<SeenStream> seen;
    if (Try(muxer, {t}, &seen))
        return FindSeen(seen, type, id) != nullptr;
    // A muxer that wants more than an attachment gets a subtitle track too.
    if (type != AVMEDIA_TYPE_ATTACHMENT)
        return false;
    TrialStream text;
    text.type = AVMEDIA_TYPE_SUBTITLE;
    text.id = AV_CODEC_ID_SUBRIP;
    text.sample = true;
    seen.clear();
    return Try(muxer, {text, t}, &seen) && FindSeen(seen, type, id) != nullptr;
}

// Whether two tracks of type made as track is (with a packet each, else,
// where the muxer wants real packets, without) read back with the mark on
// the second alone.
bool KeepsDefaultMark(const AVOutputFormat* muxer, const TrialStream& track, AVMediaType type)
{
    for (const bool sample : {true, false}) {
        TrialStream first = track;
        first.sample = sample;
        TrialStream second = first;
        second.disposition = AV_DISPOSITION_DEFAULT;
        std::vector<SeenStream> seen;
        if (!Try(muxer, {first, second}, &seen))
            continue;
        std::vector<int> marks;
        for (const SeenStream& s : seen)
            if (s.type == type)
                marks.push_back(s.disposition & AV_DISPOSITION_DEFAULT);
        return marks.size() == 2 && !marks[0] && marks[1];
    }
    // Refused either way: nothing to go by, the tracks stay as they are.
    return true;
}

bool IsText(AVCodecID id)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    return d && d->type == AVMEDIA_TYPE_SUBTITLE && (d->props & AV_CODEC_PROP_TEXT_SUB);
}

// A cache of answers, under one lock for each kind of cache.
template <typename Key, typename Value, typename Work>
Value Cached(std::map<Key, Value>& cache, const Key& key, Work work)
{
    static std::mutex lock;
    {
        std::lock_guard<std::mutex> hold(lock);
        const auto found = cache.find(key);
        if (found != cache.end())
            return found->second;
    }
    const Value value = work();
    std::lock_guard<std::mutex> hold(lock);
    cache.emplace(key, value);
    return value;
}
} // namespace

bool MuxerTakesSeveralAudio(const AVOutputFormat* muxer, const AVCodec* video, const AVCodec* audio)
{
    static std::map<std::tuple<const AVOutputFormat*, const AVCodec*, const AVCodec*>, bool> cache;
    if (!muxer || !audio)
        return false;
    return Cached(cache, std::make_tuple(muxer, video, audio), [&] {
        std::vector<TrialStream> streams;
        if (video)
            streams.push_back(TrialStream{video});
        streams.push_back(TrialStream{audio});
        streams.push_back(TrialStream{audio});
        return Try(muxer, streams, nullptr);
    });
}

AVCodecID SubtitleCodecFor(const AVOutputFormat* muxer, AVCodecID id)
{
    static std::map<std::pair<const AVOutputFormat*, AVCodecID>, AVCodecID> cache;
    if (!muxer || id == AV_CODEC_ID_NONE)
        return AV_CODEC_ID_NONE;
    return Cached(cache, std::make_pair(muxer, id), [&] {
        if (TakesTrack(muxer, AVMEDIA_TYPE_SUBTITLE, id))
            return id;
        if (!IsText(id) || !avcodec_find_decoder(id))
            return AV_CODEC_ID_NONE;
        // The muxer's own text format first, then the common ones.
        for (const AVCodecID to : {muxer->subtitle_codec, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_ASS, AV_CODEC_ID_SUBRIP,
                                   AV_CODEC_ID_WEBVTT}) {
            if (to == AV_CODEC_ID_NONE || to == id || !IsText(to) || !avcodec_find_encoder(to))
                continue;
            if (TakesTrack(muxer, AVMEDIA_TYPE_SUBTITLE, to))
                return to;
        }
        return AV_CODEC_ID_NONE;
    });
}

bool MuxerTakesAttachment(const AVOutputFormat* muxer, AVCodecID id)
{
    static std::map<std::pair<const AVOutputFormat*, AVCodecID>, bool> cache;
    if (!muxer)
        return false;
    return Cached(cache, std::make_pair(muxer, id), [&] { return TakesTrack(muxer, AVMEDIA_TYPE_ATTACHMENT, id); });
}

const char* TrackNameKey(const AVOutputFormat* muxer, const AVCodec* audio)
{
    static std::map<std::pair<const AVOutputFormat*, const AVCodec*>, const char*> cache;
    if (!muxer || !audio)
        return nullptr;
    return Cached(cache, std::make_pair(muxer, audio), [&]() -> const char* {
        for (const char* key : {"title", "handler_name"}) {
            TrialStream t{audio};
            t.sample = true;
            t.tags = {{key, "Trial name"}};
            std::vector<SeenStream> seen;
            if (!Try(muxer, {t}, &seen))
                return nullptr;
            for (const SeenStream& s : seen) {
                const auto found = s.tags.find(key);
                if (s.type == AVMEDIA_TYPE_AUDIO && found != s.tags.end() && found->second == "Trial name")
                    return key;
            }
        }
        return nullptr;
    });
}

bool MuxerKeepsAudioDefault(const AVOutputFormat* muxer, const AVCodec* audio)
{
    static std::map<std::pair<const AVOutputFormat*, const AVCodec*>, bool> cache;
    if (!muxer || !audio)
        return true;
    return Cached(cache, std::make_pair(muxer, audio),
                  [&] { return KeepsDefaultMark(muxer, TrialStream{audio}, AVMEDIA_TYPE_AUDIO); });
}

bool MuxerKeepsSubtitleDefault(const AVOutputFormat* muxer, AVCodecID id)
{
    static std::map<std::pair<const AVOutputFormat*, AVCodecID>, bool> cache;
    if (!muxer || id == AV_CODEC_ID_NONE)
        return true;
    return Cached(cache, std::make_pair(muxer, id), [&] {
        TrialStream t;
        t.type = AVMEDIA_TYPE_SUBTITLE;
        t.id = id;
        return KeepsDefaultMark(muxer, t, AVMEDIA_TYPE_SUBTITLE);
    });
}
