#include "convert/decode_stage.h"
#include "convert/audio_track.h"
#include "convert/copy_display.h"
#include "engine/decoder_open.h"
#include "engine/decoder_receive.h"
#include "convert/convert_context.h"
#include "platform/thread_priority.h"

#include <algorithm>

namespace {
// Decoding gives way to a single encoder, which sets the conversion's pace:
// it takes the cores the encoder leaves idle (between its slices, while it
// writes) and is never short of them, since the encoder waits for it once
// the queue runs dry. Encoders working side by side leave no core idle; a
// decoder giving way to them would also give way to every other program.
constexpr int kDecodingNiceSteps = 10;

// The encoder codes its pictures in slices on threads of its own; the
// decoder, running beside it, gets the other half of the processors. On two
// it decodes on this thread alone: frame threads would only add their
// overhead and crowd the encoder's slices.
int DecodingThreads()
{
    return std::max(1, UsableProcessors() / 2);
}

// A part's input is moved to the keyframe at or before In. A keyframe's own
// time may lie after the time a demuxer finds it by (its decoding time,
// with pictures reordered behind it): when the first picture comes after
// In, the input is moved again this much further back, then four times as
// far each time, and at last to its start.
constexpr int64_t kFirstSeekLeadUs = 1000000;
constexpr int kSeekTries = 3;

// While the input may still be moved back, the sound read is held back,
// as it would be read again. A seek that lands late lands a few pictures
// late: once this much sound of a track has come without a picture, the
// picture is missing there (it starts late), not skipped by the seek,
// and the sound goes on; unless the sound read does not reach back to In
// either: then the seek skipped it, and the input is moved further back.
constexpr int64_t kHeldSoundUs = 8000000;
// Sound that begins this close after In still reaches it.
constexpr int64_t kSoundReachUs = 50000;

// Subtitle lines that begin before In are looked for from this long
// before it: a line that began earlier and still shows at In is lost.
// The look-back reads packets without decoding them, up to
// kInterleaveUs past In (packets of the streams lie about that far apart
// in a file).
constexpr int64_t kSubtitleLookBackUs = 30000000;
constexpr int64_t kInterleaveUs = 2000000;
} // namespace

CDecodeStage::CDecodeStage(CConvertContext& context, CFrameQueue& queue, bool video,
                           const std::vector<std::unique_ptr<CAudioTrackOut>>& audio,
                           const std::vector<std::unique_ptr<CSubtitleTrack>>& subtitles, CSubtitleTrack::Writer write,
                           const std::atomic<int64_t>& passedUs, bool giveWay,
                           const std::vector<std::unique_ptr<CCopiedTrack>>& copied, CCopiedTrack::Writer writeCopy,
                           CCopyDisplay* display)
    : m_e(context), m_queue(queue), m_bVideo(video), m_write(std::move(write)), m_writeCopy(std::move(writeCopy)),
      m_pDisplay(display), m_passedUs(passedUs),
      m_bGiveWay(giveWay),
      m_pFrame(av_frame_alloc())
{
    const AVInputFormat* demuxer = m_e.InputFormat()->iformat;
    const bool spliceable = demuxer && (demuxer->flags & AVFMT_TS_DISCONT);
    m_videoTimeline.SetSpliceable(spliceable);
    m_videoTimeline.Reset(m_e.InputStartUs(), m_e.InputEndUs());
    for (const auto& track : audio) {
        m_audio.push_back(AudioInput{track->inStream, track->decoder.get(), track->inTimeBase, {}});
        m_audio.back().timeline.SetSpliceable(spliceable);
        m_audio.back().timeline.Reset(m_e.InputStartUs(), m_e.InputEndUs());
    }
    m_pendingAudioUs.assign(m_audio.size(), 0);
    m_pendingAudioFromUs.assign(m_audio.size(), AV_NOPTS_VALUE);
    for (const auto& track : subtitles)
        m_subtitles.push_back(track.get());
    for (const auto& track : copied) {
        track->Begin(m_e.InputFormat(), m_e.Cut());
        m_copied.push_back(track.get());
    }
    m_thread = std::thread([this] { Loop(); });
}

int CDecodeStage::AudioTrackOf(int stream) const
{
    for (size_t i = 0; i < m_audio.size(); ++i)
        if (m_audio[i].stream == stream)
            return static_cast<int>(i);
    return -1;
}

CSubtitleTrack* CDecodeStage::SubtitleTrackOf(int stream) const
{
    for (CSubtitleTrack* track : m_subtitles)
        if (track->InputStream() == stream)
            return track;
    return nullptr;
}

CCopiedTrack* CDecodeStage::CopiedTrackOf(int stream) const
{
    for (CCopiedTrack* track : m_copied)
        if (track->InputStream() == stream)
            return track;
    return nullptr;
}

void CDecodeStage::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CDecodeStage::Loop()
{
    CDecodedItem end;
    if (m_bGiveWay)
        LowerThisThreadPriority(kDecodingNiceSteps);
    // A decoder of the run's own, opened here so that its threads share this
    // thread's priority; it starts where the input was rewound to.
    if (m_bVideo) {
        m_pVideoDec = OpenStreamDecoder(m_e.InputFormat()->streams[m_e.VideoStreamIndex()], DecodingThreads());
        m_rotator.Reset(m_e.Input().VideoRotation());
    }
    PacketPtr pkt(av_packet_alloc());
    if (!pkt || !m_pFrame || (m_bVideo && !m_pVideoDec)) {
        end.status = CRunStatus::StepFailed;
        m_queue.Put(std::move(end));
        return;
    }
    // A part begins at the keyframe before In: the input is moved there
    // (read from its start when it cannot be moved).
    const CCutRange& cut = m_e.Cut();
    const int64_t originUs = m_e.OriginUs();
    // The output's stated end, and where it ends when cut, on its timeline.
    const int64_t statedEndUs = m_e.EndUs() != AV_NOPTS_VALUE ? m_e.EndUs() - originUs : AV_NOPTS_VALUE;
    const int64_t untilUs = cut.outUs != AV_NOPTS_VALUE ? cut.outUs - originUs : AV_NOPTS_VALUE;
    if (cut.inUs != AV_NOPTS_VALUE && cut.inUs > m_e.InputStartUs()) {
        const bool lookedBack = m_e.Input().CanSeekByTime() && LookBackSubtitles(pkt.get(), originUs, untilUs);
        m_bMoved = MoveInput(cut.inUs);
        if (!m_bMoved) {
            m_e.Record().cutFromStart = true;
            // The look-back moved the input past In: from its start, or
            // the part cannot be read.
            if (lookedBack && !MoveInput(INT64_MIN)) {
                end.status = CRunStatus::InputFailed;
                m_queue.Put(std::move(end));
                return;
            }
        }
    }
    for (;;) {
        if (!m_e.Converting())
            break;
        const int read = m_e.ReadInputPacket(pkt.get());
        // A read cut short by a stop is the stop, not a damaged input.
        if (read < 0 && !m_e.Converting())
            break;
        // Moved towards In, the input ended before a picture came: it is
        // read again from its start.
        if (read == 0 && Pictures() && MayMoveBack()) {
            m_bMoved = false;
            if (MoveInput(INT64_MIN))
                continue;
            m_e.Record().cutFromStart = true;
        }
        if (read <= 0) {
            end.endOfInput = read == 0;
            end.status = read == 0 ? CRunStatus::Done : CRunStatus::InputFailed;
            break;
        }
        CRunStatus written = CRunStatus::Done;
        if (CCopiedTrack* copied = CopiedTrackOf(pkt->stream_index)) {
            if (m_pDisplay && pkt->stream_index == m_e.VideoStreamIndex())
                m_pDisplay->Packet(pkt.get());
            written = CopiedPacket(*copied, pkt.get());
        } else if (m_bVideo && pkt->stream_index == m_e.VideoStreamIndex()) {
            VideoPacket(pkt.get());
        } else if (const int track = AudioTrackOf(pkt->stream_index); track >= 0) {
            AudioPacket(static_cast<size_t>(track), pkt.get());
        } else if (CSubtitleTrack* subtitles = SubtitleTrackOf(pkt->stream_index)) {
            if (!cut.Cuts() || m_subtitleReads.Take(pkt->stream_index, PacketStartUs(pkt.get())))
                written = subtitles->Packet(pkt.get(), originUs, untilUs);
        }
        av_packet_unref(pkt.get());
        // The cues the picture and sound have passed go out.
        const int64_t passedUs = m_passedUs.load();
        for (size_t i = 0; i < m_subtitles.size() && !Failed(written); ++i)
            written = m_subtitles[i]->Release(passedUs, statedEndUs, m_write);
        if (m_bAborted)
            return;
        if (Failed(written)) {
            end.status = written;
            break;
        }
        // Past Out nothing more is read: the part has ended.
        if (PastOut()) {
            end.endOfInput = end.reachedOut = true;
            break;
        }
    }
    // What the decoders still hold belongs to the file.
    if (end.endOfInput) {
        for (CCopiedTrack* track : m_copied) {
            if (Failed(end.status))
                break;
            end.status = track->Finish(m_writeCopy);
            NoteCopyStart(*track);
        }
        if (m_bVideo)
            VideoPacket(nullptr);
        for (size_t i = 0; i < m_audio.size() && !m_bAborted; ++i)
            AudioPacket(i, nullptr);
        // In after the last picture: that picture is the one shown at In,
        // while it shows there or sound of the part goes on; else the part
        // lies past the input's end and holds nothing.
        if (!m_bAborted && m_bVideo && !m_bVideoStarted && m_pBeforeIn && m_pBeforeIn->buf[0]) {
            m_bVideoStarted = true;
            if (m_bPartSound || LastPictureEndUs() > cut.inUs)
                Hand(CDecodedItem::kVideo, 0, m_beforeInUs, m_pBeforeIn.get());
            else
                av_frame_unref(m_pBeforeIn.get());
        }
        if (!m_bAborted)
            HandPendingAudio();
        if (m_bAborted)
            return;
    }
    m_queue.Put(std::move(end));
}

namespace {
bool UsableFrame(CDecodedItem::Kind kind, const AVFrame* f)
{
    if (kind == CDecodedItem::kVideo)
        return f->width > 0 && f->height > 0 && f->format >= 0 && f->data[0];
    return f->nb_samples > 0 && f->sample_rate > 0 && f->ch_layout.nb_channels > 0 && f->format >= 0;
}
} // namespace

void CDecodeStage::VideoPacket(const AVPacket* pkt)
{
    DecodePacket(m_pVideoDec.get(), CDecodedItem::kVideo, 0, m_videoTimeline, m_e.Input().VideoTimeBase(), pkt);
}

void CDecodeStage::AudioPacket(size_t track, const AVPacket* pkt)
{
    AudioInput& a = m_audio[track];
    DecodePacket(a.decoder, CDecodedItem::kAudio, static_cast<int>(track), a.timeline, a.timeBase, pkt);
}

// A packet that does not decode is damaged: it is skipped, and the frames
// the decoder still gives are taken, also after a failed send (the packet
// was taken all the same) and past failures while it is drained. A frame it
// cannot make is skipped too. A frame without a timestamp (a raw
// elementary stream) follows on from the one before: a picture a frame
// duration later, sound after its samples.
void CDecodeStage::DecodePacket(AVCodecContext* dec, CDecodedItem::Kind kind, int track, CStreamTimeline& timeline,
                                AVRational tb, const AVPacket* pkt)
{
    // The stream list is the demuxer's, which may grow it meanwhile: tb is
    // the time base noted when the run was set up.
    avcodec_send_packet(dec, pkt);
    for (;;) {
        // The decoder wants more, has nothing more, or is stuck.
        if (ReceiveDecodedFrame(dec, m_pFrame.get()) < 0)
            return;
        const AVFrame* f = m_pFrame.get();
        if (!UsableFrame(kind, f) || (kind == CDecodedItem::kVideo && !m_rotator.Apply(m_pFrame.get()))) {
            av_frame_unref(m_pFrame.get());
            continue;
        }
        const int64_t pts = f->best_effort_timestamp;
        const int64_t durationUs = kind == CDecodedItem::kVideo ? m_e.VideoFrameDurationUs()
                                                                : av_rescale(f->nb_samples, AV_TIME_BASE, f->sample_rate);
        // A timestamp far from where the stream should be is a
        // discontinuity: the stream goes on from there.
        const int64_t ptsUs = timeline.Stamp(pts, tb, durationUs);
        if (!(m_e.Cut().Cuts() ? HandCut(kind, track, ptsUs) : Hand(kind, track, ptsUs)))
            return;
    }
}

// Hands the decoded frame over by reference; false (and m_bAborted) when
// the encoding side has gone.
bool CDecodeStage::Hand(CDecodedItem::Kind kind, int track, int64_t ptsUs, AVFrame* from)
{
    AVFrame* source = from ? from : m_pFrame.get();
    CDecodedItem item;
    item.kind = kind;
    item.track = track;
    item.ptsUs = ptsUs;
    item.frame.reset(av_frame_alloc());
    if (!item.frame) {
        av_frame_unref(source);
        return true; // no memory for this one: it is skipped
    }
    av_frame_move_ref(item.frame.get(), source);
    if (!m_queue.Put(std::move(item)))
        m_bAborted = true;
    return !m_bAborted;
}

// ---------------------------------------------------------------- the cut

bool CDecodeStage::MoveInput(int64_t targetUs)
{
    if (!m_e.Input().CanSeekByTime() || !m_e.Input().Seek(std::max(targetUs, m_e.InputStartUs())))
        return false;
    const int64_t fromUs = std::max(targetUs, m_e.InputStartUs());
    if (m_pVideoDec)
        avcodec_flush_buffers(m_pVideoDec.get());
    m_videoTimeline.Reset(fromUs, m_e.InputEndUs());
    for (AudioInput& a : m_audio) {
        avcodec_flush_buffers(a.decoder);
        a.timeline.Reset(fromUs, m_e.InputEndUs());
        a.pastOut = false;
    }
    if (m_pBeforeIn)
        av_frame_unref(m_pBeforeIn.get());
    m_pendingAudio.clear();
    std::fill(m_pendingAudioUs.begin(), m_pendingAudioUs.end(), 0);
    std::fill(m_pendingAudioFromUs.begin(), m_pendingAudioFromUs.end(), AV_NOPTS_VALUE);
    m_bPartSound = false;
    m_bVideoPastOut = false;
    for (CCopiedTrack* track : m_copied)
        track->Restart();
    // The subtitle packets taken so far are read again.
    m_subtitleReads.MovedBack();
    return true;
}

bool CDecodeStage::PastOut() const
{
    if (m_e.Cut().outUs == AV_NOPTS_VALUE || (m_bVideo && !m_bVideoPastOut))
        return false;
    if (!std::all_of(m_copied.begin(), m_copied.end(), [](const CCopiedTrack* t) { return t->PastOut(); }))
        return false;
    return std::all_of(m_audio.begin(), m_audio.end(), [](const AudioInput& a) { return a.pastOut; });
}

bool CDecodeStage::HandPendingAudio()
{
    for (CDecodedItem& item : m_pendingAudio) {
        if (!m_queue.Put(std::move(item))) {
            m_bAborted = true;
            break;
        }
    }
    m_pendingAudio.clear();
    std::fill(m_pendingAudioUs.begin(), m_pendingAudioUs.end(), 0);
    std::fill(m_pendingAudioFromUs.begin(), m_pendingAudioFromUs.end(), AV_NOPTS_VALUE);
    return !m_bAborted;
}

bool CDecodeStage::HandCut(CDecodedItem::Kind kind, int track, int64_t ptsUs)
{
    return kind == CDecodedItem::kVideo ? HandVideoCut(ptsUs) : HandAudioCut(track, ptsUs);
}

// The pictures of before In wait, the latest of them kept: when the first
// one from In on comes, the kept one is the picture shown at In (unless
// this one is at In itself) and goes first, with its own time.
bool CDecodeStage::HandVideoCut(int64_t ptsUs)
{
    const CCutRange& cut = m_e.Cut();
    if (!m_bVideoStarted && cut.inUs != AV_NOPTS_VALUE) {
        if (!m_pBeforeIn)
            m_pBeforeIn.reset(av_frame_alloc());
        if (!m_pBeforeIn) {
            av_frame_unref(m_pFrame.get());
            return true;
        }
        const bool kept = m_pBeforeIn->buf[0] != nullptr;
        if (ptsUs < cut.inUs) {
            av_frame_unref(m_pBeforeIn.get());
            av_frame_move_ref(m_pBeforeIn.get(), m_pFrame.get());
            m_beforeInUs = ptsUs;
            // From here on the input is not moved back: the sound held
            // goes on.
            return HandPendingAudio();
        }
        if (ptsUs > cut.inUs && MayMoveBack()) {
            // The input was moved past the picture shown at In (a
            // demuxer's seek that lands late).
            av_frame_unref(m_pFrame.get());
            MoveFurtherBack();
            return true;
        }
        m_bVideoStarted = true;
        if (kept && ptsUs > cut.inUs && !Hand(CDecodedItem::kVideo, 0, m_beforeInUs, m_pBeforeIn.get()))
            return false;
        av_frame_unref(m_pBeforeIn.get());
        if (!HandPendingAudio())
            return false;
    }
    if (cut.outUs != AV_NOPTS_VALUE && ptsUs >= cut.outUs) {
        m_bVideoPastOut = true;
        av_frame_unref(m_pFrame.get());
        return true;
    }
    return Hand(CDecodedItem::kVideo, 0, ptsUs);
}

// Sound that ends before In goes; the frame across In is cut to the sample
// by the soundtrack's placing at the output's origin, the frame across Out
// here. Until the part's first picture is known the sound waits.
bool CDecodeStage::HandAudioCut(int track, int64_t ptsUs)
{
    const CCutRange& cut = m_e.Cut();
    AudioInput& a = m_audio[static_cast<size_t>(track)];
    AVFrame* f = m_pFrame.get();
    const int64_t endUs = ptsUs + av_rescale(f->nb_samples, AV_TIME_BASE, f->sample_rate);
    if (cut.outUs != AV_NOPTS_VALUE && endUs >= cut.outUs) {
        a.pastOut = true;
        if (ptsUs >= cut.outUs) {
            av_frame_unref(f);
            return true;
        }
        // The samples that begin before Out.
        const int64_t keep = av_rescale_rnd(cut.outUs - ptsUs, f->sample_rate, AV_TIME_BASE, AV_ROUND_UP);
        f->nb_samples = static_cast<int>(std::min<int64_t>(f->nb_samples, std::max<int64_t>(keep, 1)));
    }
    if (cut.inUs != AV_NOPTS_VALUE && endUs <= cut.inUs) {
        av_frame_unref(f);
        return true;
    }
    m_bPartSound = true;
    if (cut.inUs != AV_NOPTS_VALUE && Pictures() && MayMoveBack())
        return HoldAudio(track, ptsUs, endUs);
    return HandPendingAudio() && Hand(CDecodedItem::kAudio, track, ptsUs);
}

bool CDecodeStage::HoldAudio(int track, int64_t ptsUs, int64_t endUs)
{
    const auto t = static_cast<size_t>(track);
    CDecodedItem item;
    item.kind = CDecodedItem::kAudio;
    item.track = track;
    item.ptsUs = ptsUs;
    item.frame.reset(av_frame_alloc());
    if (!item.frame) {
        av_frame_unref(m_pFrame.get());
        return true; // no memory for this one: it is skipped
    }
    av_frame_move_ref(item.frame.get(), m_pFrame.get());
    m_pendingAudio.push_back(std::move(item));
    if (m_pendingAudioFromUs[t] == AV_NOPTS_VALUE)
        m_pendingAudioFromUs[t] = ptsUs;
    m_pendingAudioUs[t] += endUs - ptsUs;
    if (m_pendingAudioUs[t] > m_e.Record().cutHeldSoundUs.load())
        m_e.Record().cutHeldSoundUs = m_pendingAudioUs[t];
    if (m_pendingAudioUs[t] <= kHeldSoundUs)
        return true;
    // Too much sound without a picture: where every track's sound held
    // reaches back to In, the picture starts late and the sound goes on;
    // else the seek skipped sound too.
    const int64_t inUs = m_e.Cut().inUs;
    const bool reachesIn = std::all_of(m_pendingAudioFromUs.begin(), m_pendingAudioFromUs.end(), [inUs](int64_t from) {
        return from == AV_NOPTS_VALUE || from <= inUs + kSoundReachUs;
    });
    if (!reachesIn) {
        MoveFurtherBack();
        return true;
    }
    m_bMoved = false;
    return HandPendingAudio();
}

void CDecodeStage::MoveFurtherBack()
{
    const CCutRange& cut = m_e.Cut();
    m_seekLeadUs = m_seekLeadUs == 0 ? kFirstSeekLeadUs : m_seekLeadUs * 4;
    const int64_t targetUs = cut.inUs - m_seekLeadUs;
    m_bMoved = ++m_seekTries < kSeekTries && targetUs > m_e.InputStartUs() && MoveInput(targetUs);
    if (!m_bMoved && !MoveInput(INT64_MIN))
        m_e.Record().cutFromStart = true;
}

bool CDecodeStage::MayMoveBack() const
{
    return m_bMoved && !m_bVideoStarted && !(m_pBeforeIn && m_pBeforeIn->buf[0]) &&
           std::none_of(m_copied.begin(), m_copied.end(), [](const CCopiedTrack* t) { return t->Found(); });
}

bool CDecodeStage::Pictures() const
{
    return m_bVideo || !m_copied.empty();
}

CRunStatus CDecodeStage::CopiedPacket(CCopiedTrack& track, AVPacket* pkt)
{
    const CRunStatus written = track.Packet(pkt, m_writeCopy, m_e.Cut().inUs != AV_NOPTS_VALUE && MayMoveBack());
    // The seek landed past the keyframe at or before In.
    if (track.WantsEarlier())
        MoveFurtherBack();
    NoteCopyStart(track);
    return written;
}

void CDecodeStage::NoteCopyStart(const CCopiedTrack& track)
{
    // Where the output starts, when that is not In: the copied picture's
    // keyframe before In, in the output the muxer moved to start there.
    const int64_t inUs = m_e.Cut().inUs;
    if (track.Type() != AVMEDIA_TYPE_VIDEO || track.LeadHidden() || !track.Found() || inUs == AV_NOPTS_VALUE)
        return;
    const int64_t startUs = track.StartUs();
    m_e.Record().copyFromUs = startUs < inUs ? startUs - m_e.InputStartUs() : AV_NOPTS_VALUE;
}

int64_t CDecodeStage::LastPictureEndUs() const
{
    // The picture's own duration where the demuxer gives one, else the
    // nominal one.
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    const int64_t duration = m_pBeforeIn->duration;
#else
    const int64_t duration = m_pBeforeIn->pkt_duration;
#endif
    const int64_t ownUs = duration > 0 ? av_rescale_q(duration, m_e.Input().VideoTimeBase(), AV_TIME_BASE_Q) : 0;
    return m_beforeInUs + std::max(ownUs, m_e.VideoFrameDurationUs());
}

int64_t CDecodeStage::PacketStartUs(const AVPacket* pkt) const
{
    const int64_t start = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    const AVFormatContext* in = m_e.InputFormat();
    if (start == AV_NOPTS_VALUE || pkt->stream_index < 0 || static_cast<unsigned>(pkt->stream_index) >= in->nb_streams)
        return AV_NOPTS_VALUE;
    return av_rescale_q(start, in->streams[pkt->stream_index]->time_base, AV_TIME_BASE_Q);
}

// The lines that begin from kSubtitleLookBackUs before In up to In, read
// ahead of the part: the seek to the keyframe before In would skip those
// that begin before it. Only their packets are taken, and the part's
// reading leaves them when it meets them again. A look-back that cannot
// be made (the input refuses the seek) takes none.
bool CDecodeStage::LookBackSubtitles(AVPacket* pkt, int64_t originUs, int64_t untilUs)
{
    if (m_subtitles.empty())
        return false;
    const int64_t inUs = m_e.Cut().inUs;
    const int64_t fromUs = std::max(inUs - kSubtitleLookBackUs, m_e.InputStartUs());
    if (!m_e.Input().Seek(fromUs))
        return false;
    // What was read from where the seek landed on.
    int64_t coverFromUs = AV_NOPTS_VALUE;
    while (m_e.Converting()) {
        if (m_e.ReadInputPacket(pkt) <= 0)
            break;
        const int64_t startUs = PacketStartUs(pkt);
        if (coverFromUs == AV_NOPTS_VALUE && startUs != AV_NOPTS_VALUE)
            coverFromUs = std::max(startUs, fromUs);
        CSubtitleTrack* track = SubtitleTrackOf(pkt->stream_index);
        CRunStatus held = CRunStatus::Done;
        if (track && startUs != AV_NOPTS_VALUE && startUs >= coverFromUs && startUs < inUs)
            held = track->Packet(pkt, originUs, untilUs);
        av_packet_unref(pkt);
        if (Failed(held) || (startUs != AV_NOPTS_VALUE && startUs >= inUs + kInterleaveUs))
            break;
    }
    if (coverFromUs != AV_NOPTS_VALUE && coverFromUs < inUs)
        m_subtitleReads.Covered(coverFromUs, inUs);
    return true;
}
