// Opening and closing the input.
#include "engine/clocks.h"
#include "engine/decoder_open.h"
#include "engine/io_interrupt.h"
#include "engine/media_engine.h"

namespace {
bool IsCover(const AVStream* stream)
{
    return stream->disposition & AV_DISPOSITION_ATTACHED_PIC;
}

// Whether a stream's parameters say it can be decoded at all.
bool Usable(const AVCodecParameters* par)
{
    if (par->codec_type == AVMEDIA_TYPE_AUDIO)
        return par->ch_layout.nb_channels > 0 && par->sample_rate > 0;
    return par->codec_type != AVMEDIA_TYPE_VIDEO || (par->width > 0 && par->height > 0);
}

// The stream of a kind to play and convert: the first one marked default,
// else the one FFmpeg ranks best (as ffplay chooses). Cover art (a picture
// attached to a sound file) is the video only when there is no other.
int ChooseStream(AVFormatContext* input, AVMediaType type)
{
    int first = -1, cover = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type != type || !Usable(stream->codecpar))
            continue;
        if (IsCover(stream)) {
            cover = cover < 0 ? static_cast<int>(i) : cover;
            continue;
        }
        if (stream->disposition & AV_DISPOSITION_DEFAULT)
            return static_cast<int>(i);
        first = first < 0 ? static_cast<int>(i) : first;
    }
    if (first < 0)
        return cover;
    const int best = av_find_best_stream(input, type, -1, -1, nullptr, 0);
    return best >= 0 && !IsCover(input->streams[best]) ? best : first;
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

    m_videoStream = ChooseStream(input, AVMEDIA_TYPE_VIDEO);
    m_audioStream = ChooseStream(input, AVMEDIA_TYPE_AUDIO);
    NoteStreamTimes();
    if (m_videoStream >= 0) {
        const AVStream* stream = input->streams[m_videoStream];
        m_pVideoDecCtx = OpenStreamDecoder(stream, 0, &m_pVideoDecoder);
        if (!m_pVideoDecCtx)
            return ReportFailure(*this, CReason::OpenNoDecoder, avcodec_get_name(stream->codecpar->codec_id));
        m_videoRotation = UprightRotation(stream);
        m_videoRotator.Reset(m_videoRotation);
    }
    if (m_audioStream >= 0) {
        const AVStream* stream = input->streams[m_audioStream];
        m_pAudioDecCtx = OpenStreamDecoder(stream, 0, &m_pAudioDecoder);
        if (!m_pAudioDecCtx)
            return ReportFailure(*this, CReason::OpenNoDecoder, avcodec_get_name(stream->codecpar->codec_id));
        m_audioOutFmt = av_get_packed_sample_fmt(m_pAudioDecCtx->sample_fmt);
        // The audio device has no 64-bit samples: those become float.
        if (m_audioOutFmt == AV_SAMPLE_FMT_S64 || m_audioOutFmt == AV_SAMPLE_FMT_DBL)
            m_audioOutFmt = AV_SAMPLE_FMT_FLT;
        m_audioOutChannels = m_pAudioDecCtx->ch_layout.nb_channels;
        m_audioOutRate = m_pAudioDecCtx->sample_rate;
        m_pAudioFrame.reset(av_frame_alloc());
        if (m_audioOutFmt == AV_SAMPLE_FMT_NONE || m_audioOutChannels <= 0 || m_audioOutRate <= 0 ||
            !m_pAudioFrame)
            return false;
    }
    return true;
}

bool CMediaEngine::ShowFirstPicture()
{
    if (!m_pVideoDecCtx) {
        {
            std::lock_guard<CCriticalSection> lock(m_csPlay);
            ShowIdlePicture();
        }
        return true;
    }
    if (!CreateVideoTexture())
        return false;

    // Packets are read and dropped, never queued: the run that follows
    // starts again from the beginning and reads them once more. Reading
    // goes on up to the first picture or the end, however late the video
    // starts.
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return false;
    bool gotPicture = false;
    for (;;) {
        const int read = ReadInputPacket(packet.get());
        if (read <= 0) {
            // The end: what the decoder still holds may be the only picture.
            if (!DecodeVideoPacket(nullptr, gotPicture) || !gotPicture)
                return true;
            break;
        }
        // Decode errors before the first picture are skipped.
        const bool decoded = packet->stream_index == m_videoStream && DecodeVideoPacket(packet.get(), gotPicture);
        av_packet_unref(packet.get());
        if (decoded && gotPicture)
            break;
    }
    if (!m_pDispSws || !ConvertPicture(m_srcPicture, m_dispPicture, m_pDispSws.get(), m_srcH, m_dispRect))
        return false;
    bool presented = false;
    PresentPicture(&m_dispPicture, &presented);
    return presented;
}

void CMediaEngine::CloseInput()
{
    m_pDispSws.reset();
    m_pFrameSws.reset();
    DestroyVideoTexture();
    m_videoQueue.Flush();
    m_audioQueue.Flush();
    m_pVideoDecCtx.reset();
    m_videoRotation = 0;
    m_videoRotator.Reset(0);
    m_srcSar = AVRational{0, 1};
    m_pAudioDecCtx.reset();
    m_pInFmtCtx.reset();
    m_pStreamInput.reset(); // after the demuxer that reads through it
    m_strInputPath.clear();
    m_pVideoDecoder = nullptr;
    m_pAudioDecoder = nullptr;
    m_videoStream = -1;
    m_audioStream = -1;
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
