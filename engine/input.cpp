// Opening and closing the input.
#include "engine/media_input.h"
#include "engine/decoder_open.h"
#include "engine/stream_choice.h"
#include "engine/stream_names.h"

namespace {
std::vector<CMediaInput::AudioTrack> AudioTracksOf(const AVFormatContext* input)
{
    std::vector<CMediaInput::AudioTrack> tracks;
    for (const int i : DecodableStreams(input, AVMEDIA_TYPE_AUDIO))
        tracks.push_back({i, StreamTag(input->streams[i], "language"), StreamTitle(input->streams[i])});
    return tracks;
}

// A FIFO's writer may never come, or stall before the first picture: the
// open, which the dialog waits for, gives up after this long without data.
constexpr int64_t kOpenStallLimitUs = 5000000;

bool OpenError(CMediaInput::OpenFault& fault, int averror)
{
    fault = CMediaInput::OpenFault{CReason::None, {}, averror};
    return false;
}
} // namespace

CMediaInput::CMediaInput(AVIOInterruptCB interrupt, std::function<SDL_Rect()> shownRect)
    : m_interrupt(interrupt), m_shownRect(std::move(shownRect)), m_pAudioBuf(AllocBuffer(kAudioBufBytes))
{
}

bool CMediaInput::Open(const std::string& path, OpenFault& fault)
{
    m_marks.Clear();
    AVFormatContext* input = avformat_alloc_context();
    if (!input)
        return OpenError(fault, AVERROR(ENOMEM));
    input->interrupt_callback = m_interrupt;
    if (CStreamInput::IsStream(path)) {
        // Not a regular file: read without ever blocking, so that neither a
        // missing writer nor a stalled one can hold the open or a stop.
        m_pStreamInput = CStreamInput::Open(path, m_interrupt);
        if (!m_pStreamInput) {
            const int err = AVERROR(errno);
            avformat_free_context(input);
            return OpenError(fault, err);
        }
        m_pStreamInput->SetStallLimitUs(kOpenStallLimitUs);
        input->pb = m_pStreamInput->Io();
    }
    // On failure the context is freed by the open itself.
    if (const int opened = avformat_open_input(&input, path.c_str(), nullptr, nullptr); opened != 0)
        return OpenError(fault, opened);
    m_pInFmtCtx.reset(input);
    m_strInputPath = path;
    if (const int found = avformat_find_stream_info(input, nullptr); found < 0)
        return OpenError(fault, found);

    // A stream that cannot be decoded is left out; the file opens with the
    // rest, unless nothing is left of the streams it has.
    CChosenStream video = ChooseStream(input, AVMEDIA_TYPE_VIDEO);
    CChosenStream audio = ChooseStream(input, AVMEDIA_TYPE_AUDIO);
    if (video.index < 0 && audio.index < 0 &&
        (video.fault != CStreamFault::None || audio.fault != CStreamFault::None)) {
        const CChosenStream& bad = video.fault != CStreamFault::None ? video : audio;
        if (bad.fault == CStreamFault::NoDecoder)
            fault = OpenFault{CReason::OpenNoDecoder, bad.faultCodec, 0};
        else
            fault = OpenFault{CReason::OpenBadStream, bad.faultCodec + ": " + StreamFaultText(bad.fault), 0};
        return false;
    }
    m_videoStream = video.index;
    m_pVideoDecCtx = std::move(video.decoder);
    m_pVideoDecoder = video.codec;
    m_videoRotation = m_videoStream >= 0 ? UprightRotation(input->streams[m_videoStream]) : 0;
    m_videoRotator.Reset(m_videoRotation);
    m_audioStream = audio.index;
    m_audioTracks = AudioTracksOf(input);
    m_pAudioDecCtx = std::move(audio.decoder);
    m_pAudioDecoder = audio.codec;
    NoteStreamTimes();
    ResetTimelines();
    if (m_pAudioDecCtx) {
        // The chosen decoder has a sample format, channels and a rate.
        const PcmFormat pcm = PcmFormatOf(m_pAudioDecCtx.get());
        m_audioOutFmt = pcm.format;
        m_audioOutChannels = pcm.channels;
        m_audioOutRate = pcm.rate;
        m_pAudioFrame.reset(av_frame_alloc());
        if (!m_pAudioFrame)
            return OpenError(fault, AVERROR(ENOMEM));
    }
    return true;
}

bool CMediaInput::FinishOpen()
{
    if (!m_pStreamInput)
        return true;
    // A stream whose data stopped coming during the open is not opened:
    // what was read of it may be any part of it.
    const bool ok = !m_pStreamInput->TimedOut();
    // Runs wait for data as long as it takes: a stop ends the wait.
    m_pStreamInput->SetStallLimitUs(0);
    return ok;
}

CMediaInput::PcmFormat CMediaInput::PcmFormatOf(const AVCodecContext* decoder)
{
    AVSampleFormat format = av_get_packed_sample_fmt(decoder->sample_fmt);
    // The audio device has no 64-bit samples: those become float.
    if (format == AV_SAMPLE_FMT_S64 || format == AV_SAMPLE_FMT_DBL)
        format = AV_SAMPLE_FMT_FLT;
    return {format, decoder->ch_layout.nb_channels, decoder->sample_rate};
}

bool CMediaInput::FixSourceGeometry()
{
    m_srcW = m_pVideoDecCtx->width;
    m_srcH = m_pVideoDecCtx->height;
    m_srcPixFmt = m_pVideoDecCtx->pix_fmt;
    m_srcSar = m_pInFmtCtx && m_videoStream >= 0
                   ? av_guess_sample_aspect_ratio(m_pInFmtCtx.get(), m_pInFmtCtx->streams[m_videoStream], nullptr)
                   : m_pVideoDecCtx->sample_aspect_ratio;
    RotatedGeometry(m_videoRotation, m_srcW, m_srcH, m_srcSar);
    return m_srcPixFmt != AV_PIX_FMT_NONE && m_srcW > 0 && m_srcH > 0;
}

bool CMediaInput::AllocPictures(int keptW, int keptH)
{
    m_pDecFrame.reset(av_frame_alloc());
    // A failed allocation leaves no buffer, so nothing is ever written
    // into a missing picture.
    return m_pDecFrame && m_srcPicture.Alloc(m_srcPixFmt, keptW, keptH);
}

void CMediaInput::FreePictures()
{
    m_srcPicture.Free();
    m_pDecFrame.reset();
}

bool CMediaInput::DecodeFirstPicture(bool& gotPicture)
{
    // Packets are read and dropped, never queued: the run that follows
    // starts again from the beginning and reads them once more; an input
    // that cannot go back keeps them for that run. Reading goes on up to
    // the first picture or the end, however late the video starts.
    gotPicture = false;
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return false;
    for (;;) {
        const int read = ReadDemuxedPacket(packet.get());
        if (read <= 0) {
            // The end: what the decoder still holds may be the only picture.
            if (!DecodeVideoPacket(nullptr, gotPicture))
                gotPicture = false;
            return true;
        }
        // Decode errors before the first picture are skipped.
        const bool decoded = packet->stream_index == m_videoStream && DecodeVideoPacket(packet.get(), gotPicture);
        if (m_pStreamInput) {
            PacketPtr kept(av_packet_alloc());
            if (!kept)
                return false;
            av_packet_move_ref(kept.get(), packet.get());
            m_keptPackets.push_back(std::move(kept));
        }
        av_packet_unref(packet.get());
        if (decoded && gotPicture)
            return true;
    }
}

// The run decodes the video with a decoder of its own, so the input's lies
// idle until the run ends; yet it still holds the pictures and per-thread
// state left from finding the first picture (about a hundred megabytes at
// 2160p). A fresh one, opened the same way, holds nothing: that memory goes
// back to the heap for the run to reuse. The old one stays if no new one
// opens, or if the new one describes the pictures differently before
// decoding any (later runs set up their encoders from what it says).
void CMediaInput::RenewVideoDecoder()
{
    const AVCodecContext* old = m_pVideoDecCtx.get();
    CodecContextPtr fresh = OpenStreamDecoder(m_pInFmtCtx->streams[m_videoStream], 0);
    if (!fresh || fresh->pix_fmt != old->pix_fmt || fresh->width != old->width || fresh->height != old->height ||
        av_cmp_q(fresh->sample_aspect_ratio, old->sample_aspect_ratio) != 0 || fresh->gop_size != old->gop_size ||
        fresh->color_primaries != old->color_primaries || fresh->color_trc != old->color_trc ||
        fresh->colorspace != old->colorspace || fresh->color_range != old->color_range)
        return;
    m_pVideoDecCtx = std::move(fresh);
}

void CMediaInput::Close()
{
    m_marks.Clear();
    m_frameScaler.Reset();
    FreePictures();
    m_pVideoDecCtx.reset();
    m_videoRotation = 0;
    m_videoRotator.Reset(0);
    m_srcSar = AVRational{0, 1};
    m_pAudioDecCtx.reset();
    m_pInFmtCtx.reset();
    m_pStreamInput.reset(); // after the demuxer that reads through it
    m_keptPackets.clear();
    m_bStreamUsed = false;
    m_strInputPath.clear();
    m_pVideoDecoder = nullptr;
    m_pAudioDecoder = nullptr;
    m_videoStream = -1;
    m_audioStream = -1;
    m_audioTracks.clear();
    NoteStreamTimes();

    m_pAudioFrame.reset();
    m_audioFrameOffset = 0;
    m_pAudioSwr.reset();
    m_audioSwrInFmt = -1;
    m_audioSwrInRate = 0;
    av_channel_layout_uninit(&m_audioSwrInLayout);
    m_audioOutFmt = AV_SAMPLE_FMT_NONE;
    m_audioOutChannels = 0;
    m_audioOutRate = 0;
    m_audioBufSize = 0;
    m_audioBufPos = 0;
}
