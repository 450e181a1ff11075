#include "convert/convert_run.h"
#include "convert/conversion.h"
#include "convert/audio_stage.h"
#include "convert/chunk_encoders.h"
#include "convert/decode_stage.h"
#include "convert/encode_steps.h"
#include "convert/subtitle_track.h"
#include "convert/frame_queue.h"
#include "convert/frame_timing.h"
#include "engine/io_interrupt.h"
#include "convert/convert_context.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// A stopped conversion's file is complete within a second of the stop:
// its video encoder gives out what it holds until this long after the stop
// was asked for (and the picture it is coding then, which takes a few
// hundred milliseconds at 2160p with libx264).
constexpr int64_t kStopDrainUs = 200000;
// Decoded frames that may wait between the two threads: enough to ride
// over a slow picture on either side, few enough to keep memory flat.
constexpr size_t kQueuedFrames = 8;
// Audio frames waiting for a soundtrack's audio thread: a few hundred
// milliseconds of sound, so that a slow picture does not leave it idle.
constexpr size_t kQueuedAudioFrames = 16;

bool SameGeometry(const AVFrame* frame, const AVCodecContext* enc)
{
    return frame->format == enc->pix_fmt && frame->width == enc->width && frame->height == enc->height;
}

bool WholeFrame(const SDL_Rect& box, const AVCodecContext* enc)
{
    return box.x == 0 && box.y == 0 && box.w == enc->width && box.h == enc->height;
}

// The planes of frame from box's corner on (its rows keep the frame's line
// sizes); box's corner lies on whole chroma samples.
void BoxPlanes(const AVFrame* frame, const SDL_Rect& box, uint8_t* planes[4])
{
    const auto fmt = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
    int before[4] = {0, 0, 0, 0}; // bytes of a row left of the box, per plane
    av_image_fill_linesizes(before, fmt, box.x);
    for (int i = 0; i < 4; ++i) {
        const int rows = (i == 1 || i == 2) && d ? box.y >> d->log2_chroma_h : box.y;
        planes[i] = frame->data[i] ? frame->data[i] + static_cast<ptrdiff_t>(rows) * frame->linesize[i] + before[i]
                                   : nullptr;
    }
}

// Fills box of frame (the encoder's format) with black in the encoder's
// range.
int FillBlack(AVFrame* frame, const AVCodecContext* enc, const SDL_Rect& box)
{
    uint8_t* planes[4];
    BoxPlanes(frame, box, planes);
    const ptrdiff_t lines[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], frame->linesize[3]};
    const AVColorRange range = FullRange(enc->pix_fmt, ColoursOf(enc)) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    return av_image_fill_black(planes, lines, enc->pix_fmt, range, box.w, box.h);
}

int FillBlack(AVFrame* frame, const AVCodecContext* enc)
{
    return FillBlack(frame, enc, SDL_Rect{0, 0, enc->width, enc->height});
}

// Where the sound handed to the muxer ends on the output's timeline when
// a soundtrack is copied as it is (INT64_MIN: none copied, or nothing of
// the sound written); once the run's readers are joined.
int64_t CopiedSoundEndUs(CConversion& c)
{
    const bool copied = std::any_of(c.m_copiedTracks.begin(), c.m_copiedTracks.end(), [&c](const auto& track) {
        return c.m_pOutFmtCtx->streams[track->OutputStream()]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    });
    if (!copied)
        return INT64_MIN;
    std::lock_guard<std::mutex> lock(c.m_muxMutex);
    return c.m_audioEndUs;
}
} // namespace

CConvertRun::CConvertRun(CConvertContext& context, CConversion& conversion) : m_e(context), m_c(conversion)
{
    const AVFormatContext* in = m_e.InputFormat();
    // The output begins at In when a part is converted.
    m_startUs = m_e.OriginUs();
    // Sound converted beside a copied picture starts where the copy does.
    if (!m_c.m_copiedTracks.empty() && m_e.Cut().inUs == AV_NOPTS_VALUE)
        m_startUs = CopyOriginUs(in);
    const AVCodecID videoId = m_c.m_pVideoEncCtx ? m_c.m_pVideoEncCtx->codec_id : AV_CODEC_ID_NONE;
    m_bCommonStart = NeedsCommonStart(videoId, m_e.OutputFormat() ? m_e.OutputFormat()->name : nullptr);

    const AVStream* videoIn = in && m_e.VideoStreamIndex() >= 0 ? in->streams[m_e.VideoStreamIndex()] : nullptr;
    if (const AVCodecContext* enc = m_c.m_pVideoEncCtx.get()) {
        m_frameUs = FrameUsOfTimeBase(enc->time_base);
        if (videoIn)
            m_inFrameUs = FrameUsOfRate(videoIn->avg_frame_rate, FrameUsOfRate(videoIn->r_frame_rate, m_frameUs));
        m_pHeld.reset(av_frame_alloc());
        for (FramePtr& f : m_scaled)
            f.reset(av_frame_alloc());
        // A faster conversion shows no more pictures a second than the
        // video has: the preview looks the same, the display costs less.
        m_pFeeder =
            std::make_unique<CDisplayFeeder>(m_e, ShownPictureRate(m_e.DisplayRefreshRate(), m_inFrameUs));
        const ChunkPlan& plan = m_c.m_videoChunks;
        if (plan.workers > 1 && plan.open)
            m_pChunks = std::make_unique<CChunkEncoders>(plan.workers, plan.runFrames, plan.queueFrames, plan.open,
                                                         [this](AVPacket* pkt) { return WriteVideoPacket(m_e, m_c, pkt); });
    }
    // A copied picture is decoded for the area only, as the copy goes.
    const bool copiesVideo = videoIn && std::any_of(m_c.m_copiedTracks.begin(), m_c.m_copiedTracks.end(),
                                                    [this](const auto& t) { return t->InputStream() == m_e.VideoStreamIndex(); });
    if (copiesVideo) {
        m_inFrameUs = FrameUsOfRate(videoIn->avg_frame_rate, FrameUsOfRate(videoIn->r_frame_rate, m_inFrameUs));
        m_pFeeder = std::make_unique<CDisplayFeeder>(m_e, ShownPictureRate(m_e.DisplayRefreshRate(), m_inFrameUs));
        m_pCopyDisplay = std::make_unique<CCopyDisplay>(videoIn, m_e.Input().VideoRotation(), m_e.Cut(), *m_pFeeder);
    }
    for (const auto& track : m_c.m_audioTracks)
        m_audio.push_back(std::make_unique<CAudioTrackRun>(m_e, m_c, *track, m_startUs, m_bCommonStart));
}

CConvertRun::~CConvertRun() = default;

bool CConvertRun::Running() const
{
    return m_e.Converting();
}

int64_t CConvertRun::StopAskedUs() const
{
    // A stop marks its moment for the I/O it interrupts.
    const int64_t since = IoStopSinceUs(m_e.Record());
    return since != 0 ? since : av_gettime_relative();
}

CRunStatus CConvertRun::Run()
{
    if (m_c.m_pVideoEncCtx && (!m_pHeld || !m_c.m_pEncFrame))
        return CRunStatus::StepFailed;
    for (const auto& track : m_audio)
        if (!track->Ready())
            return CRunStatus::StepFailed;
    bool endOfInput = false;
    CRunStatus status = CRunStatus::Done;
    {
        // Each audio thread has its soundtrack to itself until it is joined;
        // the decoding thread the input, the decoders and the subtitle
        // tracks. The frames they are handed are references.
        AudioStages audio;
        for (const auto& track : m_audio) {
            CAudioTrackRun* run = track.get();
            audio.push_back(std::make_unique<CAudioStage>(
                kQueuedAudioFrames, [run](const AVFrame* frame, int64_t ptsUs) { return run->Frame(frame, ptsUs); }));
        }
        CFrameQueue queue(kQueuedFrames);
        CDecodeStage decoding(
            m_e, queue, m_c.m_pVideoEncCtx != nullptr, m_c.m_audioTracks, m_c.m_subtitleTracks,
            [this](AVPacket* pkt, int index, AVRational tb) { return WriteSubtitlePacket(m_e, m_c, pkt, index, tb); },
            m_c.m_pictureSoundEndUs, !m_pChunks, m_c.m_copiedTracks,
            [this](AVPacket* pkt, int index, AVRational tb) { return WriteOutputPacket(m_e, m_c, pkt, index, tb); },
            m_pCopyDisplay.get());
        status = EncodeLoop(queue, audio, endOfInput);
        queue.Abort();
        decoding.Join();
        // The copy's last packet is in: its display ends, and the copy does
        // not wait for a picture still to be shown (the one on screen
        // stays).
        if (m_pCopyDisplay) {
            m_pCopyDisplay->Finish();
            m_pFeeder->DropPending();
        }
        // At the input's end the sound handed over so far goes in; on a stop
        // or a failure what still waits is dropped.
        const bool finish = !Failed(status) && endOfInput;
        for (const auto& stage : audio) {
            if (finish) {
                KeepFirst(status, stage->Finish());
            } else {
                stage->Abort();
                KeepFirst(status, stage->Status());
            }
        }
    }
    // A stop ends the file near the moment it was asked for: what waits
    // for the screen or an encoder is dropped, the encoders drain only
    // what they hold.
    const bool stopped = !Failed(status) && !endOfInput;
    if (stopped && m_pFeeder)
        m_pFeeder->DropPending();
    if (!Failed(status))
        status = FinishTimeline(endOfInput);
    // The encoders are drained after a failure too (what they hold is
    // written); the first failure is the one reported.
    KeepFirst(status, DrainEncoders(stopped, !Failed(status)));
    if (!Failed(status))
        status = FinishSubtitles(endOfInput);
    // The newest picture is on screen before the run counts as done.
    if (m_pFeeder)
        KeepFirst(status, m_pFeeder->Finish());
    return status;
}

CRunStatus CConvertRun::EncodeLoop(CFrameQueue& queue, AudioStages& audio, bool& endOfInput)
{
    for (;;) {
        // A stop is seen before the next frame; the decoding thread sees
        // it too, or is woken by the queue's abort.
        if (!Running())
            return CRunStatus::Done;
        CDecodedItem item;
        if (!queue.Get(item))
            return CRunStatus::Done;
        CRunStatus status = CRunStatus::Done;
        switch (item.kind) {
        case CDecodedItem::kVideo:
            status = Picture(item.frame.get(), item.ptsUs);
            break;
        case CDecodedItem::kAudio: {
            // Refused only when the track's audio thread has failed.
            const auto track = static_cast<size_t>(item.track);
            if (track < audio.size() && !audio[track]->Put(std::move(item)))
                status = audio[track]->Status();
            break;
        }
        case CDecodedItem::kEnd:
            endOfInput = item.endOfInput;
            m_bReachedOut = item.reachedOut;
            return item.status;
        }
        if (Failed(status))
            return status;
    }
}

// ---------------------------------------------------------------- video

CRunStatus CConvertRun::Picture(const AVFrame* frame, int64_t ptsUs)
{
    // Every picture keeps its distance to the first, which goes on a frame.
    // A part's first picture is the one shown at In, which may begin before
    // it: it goes on the first frame all the same, the pictures keeping
    // their distances to it on the frames (less than a frame from their own
    // distances to In, also when it began long before In, before a hole).
    if (m_lastPictureUs == AV_NOPTS_VALUE) {
        const int64_t firstUs = PictureTime(ptsUs, m_startUs, AV_NOPTS_VALUE, m_inFrameUs);
        const bool beforeIn = firstUs < 0 && m_e.Cut().inUs != AV_NOPTS_VALUE;
        m_pictureLeadUs = beforeIn ? -std::llround(std::fmod(-static_cast<double>(firstUs), m_frameUs))
                                   : FirstPictureLeadUs(firstUs, m_frameUs);
    }
    const int64_t at = PictureTime(ptsUs, m_startUs + m_pictureLeadUs, m_lastPictureUs, m_inFrameUs);
    // A picture lasts until the next one; the last one as long as the one
    // before it (the nominal rate when there was none).
    const int64_t lasts = m_lastPictureUs != AV_NOPTS_VALUE && at > m_lastPictureUs
                              ? at - m_lastPictureUs
                              : static_cast<int64_t>(m_inFrameUs);
    m_lastPictureUs = at;
    m_videoEndUs = at + lasts;
    const int64_t first = NearestFrame(static_cast<double>(at), m_frameUs);

    // The held picture stays on every frame before this one is due.
    CRunStatus status = CRunStatus::Done;
    if (m_bHeld)
        status = EncodeHeldUntil(first);
    else if (m_bCommonStart)
        status = EncodeBlackUntil(first);
    else
        m_nextFrame = std::max(m_nextFrame, first);
    if (Failed(status))
        return status;

    if (const CRunStatus held = HoldPicture(frame); Failed(held))
        return held;
    return m_pFeeder->Show(frame);
}

// Holds a reference to the decoded picture when the encoder takes it as it
// is; else scales it (from its own geometry, which may have changed midway)
// into a picture the encoder no longer holds.
CRunStatus CConvertRun::HoldPicture(const AVFrame* frame)
{
    const AVCodecContext* enc = m_c.m_pVideoEncCtx.get();
    const SDL_Rect& box = m_c.m_pictureRect;
    av_frame_unref(m_pHeld.get());
    m_bHeld = false;
    if (SameGeometry(frame, enc) && WholeFrame(box, enc)) {
        if (av_frame_ref(m_pHeld.get(), frame) < 0)
            return CRunStatus::StepFailed;
        m_bHeld = true;
        return CRunStatus::Done;
    }
    AVFrame* scaled = m_scaled[m_nextScaled].get();
    m_nextScaled = (m_nextScaled + 1) % m_scaled.size();
    if (!scaled->buf[0] || !av_frame_is_writable(scaled)) {
        av_frame_unref(scaled);
        scaled->format = enc->pix_fmt;
        scaled->width = enc->width;
        scaled->height = enc->height;
        if (av_frame_get_buffer(scaled, 0) < 0)
            return CRunStatus::StepFailed;
        // The bars stay black: the scaler writes the picture's box only.
        if (!WholeFrame(box, enc) && FillBlack(scaled, enc) < 0)
            return CRunStatus::StepFailed;
    }
    SwsContext* sws = m_encScaler.Get(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      ColoursOf(frame), box.w, box.h, enc->pix_fmt, ColoursOf(enc), SWS_FAST_BILINEAR);
    uint8_t* planes[4];
    BoxPlanes(scaled, box, planes);
    if (!sws || sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, scaled->linesize) <= 0)
        return CRunStatus::StepFailed;
    // The scaler may write a few pixels past a row's end: the bar to the
    // right is black again.
    const int right = box.x + box.w;
    if (right < enc->width && FillBlack(scaled, enc, SDL_Rect{right, box.y, enc->width - right, box.h}) < 0)
        return CRunStatus::StepFailed;
    if (av_frame_ref(m_pHeld.get(), scaled) < 0)
        return CRunStatus::StepFailed;
    m_bHeld = true;
    return CRunStatus::Done;
}

CRunStatus CConvertRun::EncodeHeldUntil(int64_t frame)
{
    return EncodeUntil(m_pHeld.get(), frame);
}

// Encodes picture on every frame up to frame. A hole is filled frame by
// frame; a stop ends the filling after one frame. The encoder gets a
// reference, stamped with the frame's place and nothing of the decoder's
// picture type.
CRunStatus CConvertRun::EncodeUntil(const AVFrame* picture, int64_t frame)
{
    AVFrame* out = m_c.m_pEncFrame.get();
    const int quality = m_c.m_pVideoEncCtx->global_quality;
    while (m_nextFrame < frame) {
        if (av_frame_ref(out, picture) < 0)
            return CRunStatus::StepFailed;
        out->pts = m_nextFrame;
        out->pict_type = AV_PICTURE_TYPE_NONE;
        out->quality = quality;
        // What the encoder was set up with, whatever the picture came with.
        const AVCodecContext* enc = m_c.m_pVideoEncCtx.get();
        out->sample_aspect_ratio = enc->sample_aspect_ratio;
        out->color_primaries = enc->color_primaries;
        out->color_trc = enc->color_trc;
        out->colorspace = enc->colorspace;
        out->color_range = enc->color_range;
        ++m_videoFrames;
        const CRunStatus status = m_pChunks ? m_pChunks->Put(out) : EncodeVideoFrame(m_e, m_c, out);
        av_frame_unref(out);
        if (Failed(status))
            return status;
        ++m_nextFrame;
        if (!Running())
            break;
    }
    return CRunStatus::Done;
}

CRunStatus CConvertRun::EncodeBlackUntil(int64_t frame)
{
    if (m_nextFrame >= frame)
        return CRunStatus::Done;
    if (!m_pBlack) {
        const AVCodecContext* enc = m_c.m_pVideoEncCtx.get();
        m_pBlack.reset(av_frame_alloc());
        if (!m_pBlack)
            return CRunStatus::StepFailed;
        m_pBlack->format = enc->pix_fmt;
        m_pBlack->width = enc->width;
        m_pBlack->height = enc->height;
        if (av_frame_get_buffer(m_pBlack.get(), 0) < 0 || FillBlack(m_pBlack.get(), enc) < 0)
            return CRunStatus::StepFailed;
    }
    return EncodeUntil(m_pBlack.get(), frame);
}

// ---------------------------------------------------------------- the end

CRunStatus CConvertRun::FinishTimeline(bool endOfInput)
{
    const bool video = m_c.m_pVideoEncCtx && m_bHeld;
    // The sound that was placed, and where its longest soundtrack ends.
    bool audio = false;
    bool audioWritten = false;
    int64_t audioEndUs = 0;
    for (const auto& track : m_audio) {
        if (!track->Placed())
            continue;
        audio = true;
        audioWritten = audioWritten || track->WrittenSamples() > 0;
        audioEndUs = std::max(audioEndUs, track->EndUs());
    }
    if (const int64_t copiedEndUs = CopiedSoundEndUs(m_c); copiedEndUs != INT64_MIN) {
        audio = audioWritten = true;
        audioEndUs = std::max(audioEndUs, copiedEndUs);
    }
    if (!endOfInput) {
        if (!m_c.m_pVideoEncCtx || m_videoFrames > 0)
            return CRunStatus::Done;
        // Stopped before a picture was encoded: a video track without one
        // is no track a reader can use. The picture on screen becomes its
        // only frame, or black when sound was written but no picture came.
        if (video)
            return EncodeHeldUntil(m_nextFrame + 1);
        if (audio && audioWritten)
            return EncodeBlackUntil(m_nextFrame + 1);
        return CRunStatus::Done;
    }
    // The input has ended: every stream goes on to the latest of their
    // ends, the picture held on, the sound with silence. Audio that outlasts
    // the pictures by less than a frame already ends with them.
    // A part ends at Out: its last picture lasts up to there (on the
    // pictures' timeline, which its first picture's lead may have moved by
    // less than a frame), its sound there.
    const int64_t outUs = m_e.Cut().outUs;
    const int64_t partEndUs = outUs != AV_NOPTS_VALUE ? outUs - m_startUs : INT64_MAX;
    if (outUs != AV_NOPTS_VALUE && m_bHeld)
        m_videoEndUs =
            m_bReachedOut ? partEndUs - m_pictureLeadUs : std::min(m_videoEndUs, partEndUs - m_pictureLeadUs);
    if (video) {
        int64_t endUs = m_videoEndUs;
        if (static_cast<double>(audioEndUs) > static_cast<double>(endUs) + m_frameUs)
            endUs = audioEndUs;
        // The frame nearest to the end, as each picture goes on the frame
        // nearest to it: the last picture is on the frame before. (A last
        // picture due after the last frame is dropped, unless the output
        // would have no picture.)
        const int64_t frames = std::max<int64_t>(NearestFrame(static_cast<double>(endUs), m_frameUs),
                                                 m_nextFrame + (m_videoFrames == 0 ? 1 : 0));
        if (const CRunStatus status = EncodeHeldUntil(frames); Failed(status))
            return status;
    }
    if (audio && !video && m_c.m_pVideoEncCtx && m_videoFrames == 0 && audioEndUs > 0) {
        // Not one picture decoded (the video is damaged or not what its
        // header says): a video track without a frame is one no reader
        // takes, so it is black for the sound's length, and the report
        // says so.
        m_c.m_bNoPictureConverted = true;
        return EncodeBlackUntil(std::max<int64_t>(NearestFrame(static_cast<double>(audioEndUs), m_frameUs), 1));
    }
    if (audio && video) {
        const auto videoEnd =
            std::min(static_cast<int64_t>(static_cast<double>(m_nextFrame) * m_frameUs), partEndUs);
        for (const auto& track : m_audio)
            if (const CRunStatus status = track->FillTo(videoEnd); Failed(status))
                return status;
    }
    return CRunStatus::Done;
}

// The picture and sound are all written: the cues still held end where
// they end. Those that begin later belong to no part of the film; the
// report counts them where the input ended before they did (not after a
// stop).
CRunStatus CConvertRun::FinishSubtitles(bool endOfInput)
{
    const int64_t endUs = m_c.m_pictureSoundEndUs.load();
    const CSubtitleTrack::Writer write = [this](AVPacket* pkt, int index, AVRational tb) {
        return WriteSubtitlePacket(m_e, m_c, pkt, index, tb);
    };
    CRunStatus status = CRunStatus::Done;
    int leftOut = 0;
    for (const auto& track : m_c.m_subtitleTracks)
        KeepFirst(status, track->Finish(endUs, write, leftOut));
    if (endOfInput)
        m_c.m_subtitleCuesLeftOut += leftOut;
    return status;
}

CRunStatus CConvertRun::DrainEncoders(bool stopped, bool drainAudio)
{
    CRunStatus status = CRunStatus::Done;
    if (m_pChunks)
        status = stopped ? m_pChunks->Stop() : m_pChunks->Finish();
    else if (m_c.m_pVideoEncCtx && stopped)
        status = DrainVideoEncoderUntil(m_e, m_c, StopAskedUs() + kStopDrainUs);
    else if (m_c.m_pVideoEncCtx)
        status = EncodeVideoFrame(m_e, m_c, nullptr);
    for (const auto& track : m_audio)
        KeepFirst(status, track->Finish(drainAudio));
    return status;
}
