// Opening and closing the input.
#include "engine/clocks.h"
#include "engine/io_interrupt.h"
#include "engine/media_engine.h"
#include "engine/stream_choice.h"
#include "engine/stream_names.h"

namespace {
std::vector<CMediaEngine::AudioTrack> AudioTracksOf(const AVFormatContext* input)
{
    std::vector<CMediaEngine::AudioTrack> tracks;
    for (const int i : DecodableStreams(input, AVMEDIA_TYPE_AUDIO))
        tracks.push_back({i, StreamTag(input->streams[i], "language"), StreamTitle(input->streams[i])});
    return tracks;
}

// A FIFO's writer may never come, or stall before the first picture: the
// open, which the dialog waits for, gives up after this long without data.
constexpr int64_t kOpenStallLimitUs = 5000000;
} // namespace

bool CMediaEngine::OpenInput(const std::string& path)
{
    StopPlayback();
    StopConversion();
    CloseInput();
    BeginReport(*this);
    if (!m_pWindow)
        return ReportFailure(*this, CReason::OpenNoVideoArea);
    // A failed open leaves nothing half open behind: a later Start then
    // finds no input and refuses.
    bool ok = OpenInputStreams(path) && (ShowFirstPicture() || ReportFailure(*this, CReason::OpenNoPicture));
    if (ok && m_pStreamInput) {
        // A stream whose data stopped coming during the open is not opened:
        // what was read of it may be any part of it.
        if (m_pStreamInput->TimedOut())
            ok = ReportOpenError(*this, AVERROR(ETIMEDOUT));
        // Runs wait for data as long as it takes: a stop ends the wait.
        m_pStreamInput->SetStallLimitUs(0);
    }
    if (!ok)
        CloseInput();
    return ok;
}

bool CMediaEngine::OpenInputStreams(const std::string& path)
{
    AVFormatContext* input = avformat_alloc_context();
    if (!input)
        return ReportOpenError(*this, AVERROR(ENOMEM));
    input->interrupt_callback = InputInterrupt(*this);
    if (CStreamInput::IsStream(path)) {
        // Not a regular file: read without ever blocking, so that neither a
        // missing writer nor a stalled one can hold the open or a stop.
        m_pStreamInput = CStreamInput::Open(path, *this);
        if (!m_pStreamInput) {
            const int err = AVERROR(errno);
            avformat_free_context(input);
            return ReportOpenError(*this, err);
        }
        m_pStreamInput->SetStallLimitUs(kOpenStallLimitUs);
        input->pb = m_pStreamInput->Io();
    }
    // On failure the context is freed by the open itself.
    if (const int opened = avformat_open_input(&input, path.c_str(), nullptr, nullptr); opened != 0)
        return ReportOpenError(*this, opened);
    m_pInFmtCtx.reset(input);
    m_strInputPath = path;
    if (const int found = avformat_find_stream_info(input, nullptr); found < 0)
        return ReportOpenError(*this, found);

    // A stream that cannot be decoded is left out; the file opens with the
    // rest, unless nothing is left of the streams it has.
    CChosenStream video = ChooseStream(input, AVMEDIA_TYPE_VIDEO);
    CChosenStream audio = ChooseStream(input, AVMEDIA_TYPE_AUDIO);
    if (video.index < 0 && audio.index < 0 &&
        (video.fault != CStreamFault::None || audio.fault != CStreamFault::None)) {
        const CChosenStream& bad = video.fault != CStreamFault::None ? video : audio;
        if (bad.fault == CStreamFault::NoDecoder)
            return ReportFailure(*this, CReason::OpenNoDecoder, bad.faultCodec);
        return ReportFailure(*this, CReason::OpenBadStream, bad.faultCodec + ": " + StreamFaultText(bad.fault));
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
            return ReportOpenError(*this, AVERROR(ENOMEM));
    }
    return true;
}

CMediaEngine::PcmFormat CMediaEngine::PcmFormatOf(const AVCodecContext* decoder)
{
    AVSampleFormat format = av_get_packed_sample_fmt(decoder->sample_fmt);
    // The audio device has no 64-bit samples: those become float.
    if (format == AV_SAMPLE_FMT_S64 || format == AV_SAMPLE_FMT_DBL)
        format = AV_SAMPLE_FMT_FLT;
    return {format, decoder->ch_layout.nb_channels, decoder->sample_rate};
}

bool CMediaEngine::ShowFirstPicture()
{
    if (!m_pVideoDecCtx) {
        ShowIdlePicture();
        return true;
    }
    if (!CreateVideoTexture())
        return false;

    // Packets are read and dropped, never queued: the run that follows
    // starts again from the beginning and reads them once more; an input
    // that cannot go back keeps them for that run. Reading goes on up to
    // the first picture or the end, however late the video starts.
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return false;
    bool gotPicture = false;
    for (;;) {
        const int read = ReadDemuxedPacket(packet.get());
        if (read <= 0) {
            // The end: what the decoder still holds may be the only picture.
            if (!DecodeVideoPacket(nullptr, gotPicture) || !gotPicture)
                return true;
            break;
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
            break;
    }
    if (!ScaleToDisplay())
        return false;
    bool presented = false;
    PresentDisplayPicture(&presented);
    return presented;
}

void CMediaEngine::CloseInput()
{
    m_dispScaler.Reset();
    m_frameScaler.Reset();
    DestroyVideoTexture();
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
