// Setting up a conversion: output context, streams, encoders, converters,
// the file with its tags and header, the rewind and the thread.
#include "convert/conversion.h"
#include "convert/copy_check.h"
#include "convert/copied_stream.h"
#include "convert/lead_check.h"
#include "convert/encoder_setup.h"
#include "convert/output_chapters.h"
#include "convert/output_metadata.h"
#include "convert/output_release.h"
#include "convert/track_names.h"
#include "convert/track_plan.h"
#include "engine/decoder_open.h"
#include "engine/engine_report.h"
#include "engine/io_interrupt.h"
#include "convert/convert_context.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
// Creates the output file, never taking over one that exists.
bool CreateNewFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// The stream gets what the encoder says of its packets beyond the
// parameters (later libraries copy it with them): the program stream
// muxers pace their packs by the rates stated there, else by the nominal
// bit rate, which a video at a fixed quantiser far exceeds; the sound then
// runs seconds ahead of the pictures in the file.
bool CopyCodedSideData(const AVCodecContext* ctx, AVStream* st)
{
#if LIBAVCODEC_VERSION_INT < AV_VERSION_INT(60, 30, 100)
    for (int i = 0; i < ctx->nb_coded_side_data; ++i) {
        const AVPacketSideData& data = ctx->coded_side_data[i];
        uint8_t* copy = av_stream_new_side_data(st, data.type, data.size);
        if (!copy)
            return false;
        std::memcpy(copy, data.data, data.size);
    }
#else
    (void)ctx;
    (void)st;
#endif
    return true;
}

bool AddVideoStream(CConvertContext& e, CConversion& c)
{
    AVStream* st = avformat_new_stream(c.m_pOutFmtCtx.get(), nullptr);
    if (!st)
        return false;
    c.m_outVideoStream = st->index;
    c.m_pVideoEncCtx.reset(avcodec_alloc_context3(c.m_pVideoEncoder));
    if (!c.m_pVideoEncCtx || !SetupVideoEncoder(e, c))
        return false;
    if (e.OutputFormat()->flags & AVFMT_GLOBALHEADER)
        c.m_pVideoEncCtx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Pictures the encoder cannot take as they are decoded are scaled for it
    // by the run (its scaler follows a picture whose geometry changes
    // midway); a conversion no scaler can do is refused here.
    const CMediaInput::PictureGeometry src = e.SourceGeometry();
    const SDL_Rect& box = c.m_pictureRect;
    if (c.m_encPixFmt != src.pixFmt || box.w != src.width || box.h != src.height) {
        const SwsPtr check(sws_getContext(src.width, src.height, src.pixFmt, box.w, box.h, c.m_encPixFmt,
                                          SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
        if (!check)
            return false;
    }
    return true;
}

// Whether an encoder list's choice is its Copy entry.
bool IsCopy(const char* name)
{
    return name && std::strcmp(name, kCopyEncoderName) == 0;
}

// Input stream inStream carried unchanged, with its names and marks; its
// output stream's index, -1 when it cannot be set up.
int AddCopiedStream(CConvertContext& e, CConversion& c, int inStream, const char* nameKey)
{
    const AVStream* in = e.InputFormat()->streams[inStream];
    AVStream* st = avformat_new_stream(c.m_pOutFmtCtx.get(), nullptr);
    if (!st || !SetUpCopiedStream(st, in, e.OutputFormat()))
        return -1;
    CopyTrackNames(in, st, nameKey);
    c.m_copiedTracks.push_back(std::make_unique<CCopiedTrack>(inStream, st->index));
    return st->index;
}

// A copied part begins with the keyframe before In, before the output's
// origin: where the muxer does not hide that lead (an edit list), the
// whole output is moved to start with it.
void PlaceCopiedLead(const CConvertContext& e, CConversion& c)
{
    if (c.m_copiedTracks.empty() || e.Cut().inUs == AV_NOPTS_VALUE)
        return;
    const bool hidden = MuxerHidesLead(e.OutputFormat());
    for (const auto& track : c.m_copiedTracks)
        track->SetLeadHidden(hidden);
    if (!hidden)
        c.m_pOutFmtCtx->avoid_negative_ts = AVFMT_AVOID_NEG_TS_MAKE_NON_NEGATIVE;
}

// Which track plan a copied picture gets: that of an encoder of its codec
// (subtitles and fonts go with the picture), else of the muxer's own.
const AVCodec* PlannedVideoCodec(const CConvertContext& e)
{
    const AVCodec* same = avcodec_find_encoder(e.InputFormat()->streams[e.VideoStreamIndex()]->codecpar->codec_id);
    return same ? same : avcodec_find_encoder(e.OutputFormat()->video_codec);
}

// The container's first audio encoder, the first entry of its list (what
// a conversion without a choice takes): a soundtrack the Copy entry cannot
// carry as it is gets it. Null when the list is empty.
const AVCodec* FirstAudioEncoder(const AVOutputFormat* muxer)
{
    std::vector<std::string> videoTexts, audioTexts;
    std::vector<uint32_t> videoIds, audioIds;
    if (!ListMuxerEncoders(muxer, videoTexts, videoIds, audioTexts, audioIds) || audioIds.empty())
        return nullptr;
    return avcodec_find_encoder(static_cast<AVCodecID>(audioIds.front()));
}

// Which track plan copied sound gets: that of the encoder the tracks that
// cannot be copied get, else of an encoder of the default soundtrack's
// codec, else of the muxer's own.
const AVCodec* PlannedAudioCodec(const CConvertContext& e, const AVCodec* converted)
{
    if (converted)
        return converted;
    const int stream = e.AudioStreamIndex();
    const AVCodec* same =
        stream >= 0 ? avcodec_find_encoder(e.InputFormat()->streams[stream]->codecpar->codec_id) : nullptr;
    return same ? same : avcodec_find_encoder(e.OutputFormat()->audio_codec);
}

// A soundtrack's number among the input's, from 1 (as the dialog counts).
int SoundtrackNumber(const CConvertContext& e, int stream)
{
    const std::vector<CMediaInput::AudioTrack>& tracks = e.AudioTracks();
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].stream == stream)
            return static_cast<int>(i) + 1;
    return 0;
}

// A soundtrack of input stream inStream, with a decoder of its own.
bool AddAudioTrack(CConvertContext& e, CConversion& c, int inStream, const char* nameKey)
{
    const AVStream* in = e.InputFormat()->streams[inStream];
    auto t = std::make_unique<CAudioTrackOut>();
    t->inStream = inStream;
    t->inTimeBase = in->time_base;
    t->decoder = OpenStreamDecoder(in, 0);
    if (!t->decoder)
        return false;
    t->pcm = CMediaInput::PcmFormatOf(t->decoder.get());
    t->encSampleFmt = ChooseSampleFormat(c.m_pAudioEncoder, t->pcm.format);
    if (t->encSampleFmt == AV_SAMPLE_FMT_NONE)
        return false;
    AVStream* st = avformat_new_stream(c.m_pOutFmtCtx.get(), nullptr);
    if (!st)
        return false;
    t->outStream = st->index;
    t->encoder.reset(avcodec_alloc_context3(c.m_pAudioEncoder));
    if (!t->encoder || !SetupAudioEncoder(e, c.m_pAudioEncoder, *t))
        return false;
    CopyTrackNames(in, st, nameKey);
    c.m_audioTracks.push_back(std::move(t));
    return true;
}

// Where several soundtracks go out (sound: input and output streams) and
// the input marks none of them default, the one played first here (input
// stream played) gets the mark, so that players start with it.
void MarkDefaultSoundtrack(CConversion& c, const std::vector<std::pair<int, int>>& sound, int played)
{
    const auto out = [&c](int index) { return c.m_pOutFmtCtx->streams[index]; };
    if (sound.size() < 2 || std::any_of(sound.begin(), sound.end(), [&](const auto& s) {
            return out(s.second)->disposition & AV_DISPOSITION_DEFAULT;
        }))
        return;
    for (const auto& [in, index] : sound)
        if (in == played)
            out(index)->disposition |= AV_DISPOSITION_DEFAULT;
}

// The plan's soundtracks. With the Copy entry (copy) each one the muxer
// takes as it is, tried with its first packets (samples; null: the input
// could not be read again for them), goes so; the others are converted
// with the container's first audio encoder, or left out without one.
bool AddSoundtracks(CConvertContext& e, CConversion& c, const CTrackPlan& plan, bool copy, const CopySamples* samples)
{
    std::vector<std::pair<int, int>> sound;
    c.m_bAudioCopyTried = !copy || samples;
    for (const int stream : plan.audio) {
        bool taken = false;
        if (copy && samples) {
            // Trials fail by design; their messages explain nothing.
            CFFmpegLogMuted muted;
            taken = InputStreamTakenUnchanged(e.OutputFormat(), e.InputFormat(), stream, *samples);
        }
        if (taken) {
            const int out = AddCopiedStream(e, c, stream, plan.nameKey);
            if (out < 0)
                return false;
            sound.emplace_back(stream, out);
        } else if (!c.m_pAudioEncoder) {
            ++c.m_audioLeftOut;
        } else {
            if (!AddAudioTrack(e, c, stream, plan.nameKey))
                return false;
            sound.emplace_back(stream, c.m_audioTracks.back()->outStream);
            if (copy) {
                c.m_audioConverted.push_back(SoundtrackNumber(e, stream));
                c.m_strAudioConvertedTo = c.m_pAudioEncoder->name;
            }
        }
    }
    MarkDefaultSoundtrack(c, sound, e.AudioStreamIndex());
    return true;
}

// The subtitle tracks the plan keeps; one that cannot be set up is left
// out like one the container cannot hold.
bool AddSubtitleTracks(const CConvertContext& e, CConversion& c, const CTrackPlan& plan)
{
    for (const CTrackPlan::Subtitle& s : plan.subtitles) {
        const AVStream* in = e.InputFormat()->streams[s.stream];
        auto track = std::make_unique<CSubtitleTrack>();
        if (!track->Open(in, c.m_pOutFmtCtx.get(), s.codec)) {
            // A stream half made would spoil the file.
            if (track->OutputStream() >= 0)
                return false;
            ++c.m_subtitlesLeftOut;
            continue;
        }
        CopyTrackNames(in, c.m_pOutFmtCtx->streams[track->OutputStream()], plan.nameKey);
        c.m_subtitleTracks.push_back(std::move(track));
    }
    return true;
}

// An attached file (a font) goes as it is, with its name and type.
bool AddAttachment(CConversion& c, const AVStream* in)
{
    AVStream* st = avformat_new_stream(c.m_pOutFmtCtx.get(), nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, in->codecpar) < 0)
        return false;
    st->codecpar->codec_tag = 0;
    return av_dict_copy(&st->metadata, in->metadata, 0) >= 0;
}

// Opens an encoder and hands its parameters to its stream.
bool OpenEncoder(CConvertContext& e, CConversion& c, AVCodecContext* ctx, const AVCodec* encoder, int streamIndex)
{
    if (const int opened = avcodec_open2(ctx, encoder, nullptr); opened < 0)
        return ReportFFmpegFailure(e.Record(), CReason::StartEncoderRefused, encoder->name, opened);
    AVStream* st = c.m_pOutFmtCtx->streams[streamIndex];
    st->time_base = ctx->time_base;
    if (ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
        st->avg_frame_rate = ctx->framerate;
        // As the encoder left it (some round it to what they can code):
        // muxers refuse a stream whose aspect differs from its codec's.
        st->sample_aspect_ratio = ctx->sample_aspect_ratio;
    }
    return avcodec_parameters_from_context(st->codecpar, ctx) >= 0 && CopyCodedSideData(ctx, st);
}

bool SetTags(CConversion& c, const std::string& outputPath)
{
    AVDictionary* dict = nullptr;
    for (const auto& [key, value] : OutputTags(outputPath, std::time(nullptr))) {
        if (av_dict_set(&dict, key.c_str(), value.c_str(), AV_DICT_MATCH_CASE) < 0) {
            av_dict_free(&dict);
            return false;
        }
    }
    av_dict_free(&c.m_pOutFmtCtx->metadata);
    c.m_pOutFmtCtx->metadata = dict;
    return true;
}

bool OpenOutputFile(CConvertContext& e, CConversion& c, const std::string& outputPath)
{
    if (e.OutputFormat()->flags & AVFMT_NOFILE)
        return true;
    if (!CreateNewFile(outputPath))
        return ReportFailure(e.Record(), CReason::StartOutputNotWritable, outputPath, AVERROR(errno));
    c.m_strOutputPath = outputPath;
    c.m_bOutputCreated = true;
    // "file:" keeps a name with a colon from being taken for a protocol.
    AVIOContext* io = nullptr;
    const AVIOInterruptCB interrupt = OutputInterrupt(e.Record());
    if (avio_open2(&io, ("file:" + outputPath).c_str(), AVIO_FLAG_WRITE, &interrupt, nullptr) < 0)
        return false;
    c.m_pOutIO.reset(io);
    c.m_pOutFmtCtx->pb = io;
    return true;
}

// Everything after the checks up to the file's header; false leaves the
// release to the caller.
bool BuildOutput(CConvertContext& e, CConversion& c, const char* videoName, const char* audioName,
                 const std::string& outputPath, const CopySamples* copySamples)
{
    const bool copyVideo = IsCopy(videoName);
    if (copyVideo && e.VideoStreamIndex() < 0)
        return ReportFailure(e.Record(), CReason::StartNoVideoStream);
    if (videoName && !copyVideo) {
        c.m_pVideoEncoder = avcodec_find_encoder_by_name(videoName);
        if (!c.m_pVideoEncoder || c.m_pVideoEncoder->type != AVMEDIA_TYPE_VIDEO)
            return ReportFailure(e.Record(), CReason::StartNoEncoder, videoName);
        c.m_encPixFmt = ChooseEncoderPixelFormat(c.m_pVideoEncoder, e.VideoDecoder()->pix_fmt);
        if (c.m_encPixFmt == AV_PIX_FMT_NONE)
            return false;
    }
    const bool copyAudio = IsCopy(audioName);
    if (copyAudio) {
        c.m_pAudioEncoder = FirstAudioEncoder(e.OutputFormat());
    } else if (audioName) {
        c.m_pAudioEncoder = avcodec_find_encoder_by_name(audioName);
        if (!c.m_pAudioEncoder || c.m_pAudioEncoder->type != AVMEDIA_TYPE_AUDIO)
            return ReportFailure(e.Record(), CReason::StartNoEncoder, audioName);
    }

    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, e.OutputFormat(), nullptr, outputPath.c_str()) < 0 || !oc)
        return false;
    c.m_pOutFmtCtx.reset(oc);
    // Every track the container holds, in the input's order of each kind.
    std::vector<int> soundtracks;
    for (const CMediaInput::AudioTrack& track : e.AudioTracks())
        soundtracks.push_back(track.stream);
    const CTrackPlan plan =
        PlanTracks(e.InputFormat(), e.OutputFormat(), copyVideo ? PlannedVideoCodec(e) : c.m_pVideoEncoder,
                   copyAudio ? PlannedAudioCodec(e, c.m_pAudioEncoder) : c.m_pAudioEncoder, soundtracks,
                   e.AudioStreamIndex());
    c.m_audioLeftOut = plan.audioLeftOut;
    c.m_subtitlesLeftOut = plan.subtitlesLeftOut;
    if (c.m_pVideoEncoder) {
        if (!AddVideoStream(e, c))
            return false;
        CopyTrackNames(e.InputFormat()->streams[e.VideoStreamIndex()], oc->streams[c.m_outVideoStream], plan.nameKey);
    } else if (copyVideo) {
        c.m_outVideoStream = AddCopiedStream(e, c, e.VideoStreamIndex(), plan.nameKey);
        if (c.m_outVideoStream < 0)
            return false;
    }
    if (!AddSoundtracks(e, c, plan, copyAudio, copySamples) || !AddSubtitleTracks(e, c, plan))
        return false;
    for (const int stream : plan.attachments)
        if (!AddAttachment(c, e.InputFormat()->streams[stream]))
            return false;
    ChooseEncoderThreads(c);
    if (c.m_pVideoEncCtx && !OpenEncoder(e, c, c.m_pVideoEncCtx.get(), c.m_pVideoEncoder, c.m_outVideoStream))
        return false;
    ChooseVideoChunks(e, c);
    for (const auto& track : c.m_audioTracks) {
        if (!OpenEncoder(e, c, track->encoder.get(), c.m_pAudioEncoder, track->outStream) ||
            !PrepareAudioFrame(c.m_pAudioEncoder, *track))
            return false;
    }
    if (c.m_pVideoEncCtx) {
        c.m_pEncFrame.reset(av_frame_alloc());
        if (!c.m_pEncFrame)
            return false;
    }
    c.m_pOutPacket.reset(av_packet_alloc());
    if (!c.m_pOutPacket)
        return false;

    PlaceCopiedLead(e, c);
    if (!OpenOutputFile(e, c, outputPath) || !SetTags(c, outputPath))
        return false;
    if (!CopyChapters(e.InputFormat(), c.m_pOutFmtCtx.get(), e.OriginUs(), e.Cut().outUs))
        return false;
    if (const int written = avformat_write_header(c.m_pOutFmtCtx.get(), nullptr); written < 0)
        return ReportFFmpegFailure(e.Record(), CReason::StartHeaderRefused, e.OutputFormat()->name, written);
    for (const auto& track : c.m_copiedTracks)
        track->SetOutputTimeBase(c.m_pOutFmtCtx->streams[track->OutputStream()]->time_base);
    return true;
}
} // namespace

bool CConversion::Build(const char* videoName, const char* audioName, const std::string& outputPath,
                        const CopySamples* copySamples)
{
    return BuildOutput(m_context, *this, videoName, audioName, outputPath, copySamples);
}
