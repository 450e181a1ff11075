#include "convert/convert_run.h"
#include "convert/audio_frames.h"
#include "convert/encode_steps.h"
#include "engine/clocks.h"
#include "engine/media_engine.h"

CConvertRun::CConvertRun(CMediaEngine& engine) : m_e(engine)
{
    if (const AVCodecContext* enc = m_e.m_pVideoEncCtx.get()) {
        m_bConvertVideo = m_e.m_pEncSws != nullptr || m_e.m_encPicture.HasBuffer();
        const AVStream* in = m_e.m_pInFmtCtx->streams[m_e.m_videoStream];
        m_outFrameMs = FrameMsOfTimeBase(enc->time_base);
        m_adapter = CFrameRateAdapter(FrameMsOfRate(in->r_frame_rate), m_outFrameMs);
        m_bRepeatForGap = RepeatsForGap(enc->codec_id, m_e.m_pOutFormat->name);
        AVFrame* frame = m_e.m_pEncFrame.get();
        frame->format = enc->pix_fmt;
        frame->width = enc->width;
        frame->height = enc->height;
        frame->quality = enc->global_quality;
        frame->pts = AV_NOPTS_VALUE;
        m_pFeeder = std::make_unique<CDisplayFeeder>(m_e);
    }
    if (const AVCodecContext* enc = m_e.m_pAudioEncCtx.get()) {
        const AVCodecContext* dec = m_e.m_pAudioDecCtx.get();
        m_bResample = m_e.m_pResampler != nullptr;
        m_inSampleBytes = av_get_bytes_per_sample(m_e.m_audioOutFmt) * m_e.m_audioOutChannels;
        m_outSampleBytes = av_get_bytes_per_sample(enc->sample_fmt) * enc->ch_layout.nb_channels;
        m_e.m_audioFrameBytes = AudioFrameBytes(enc->frame_size, m_outSampleBytes, dec->frame_size, m_inSampleBytes,
                                                m_e.m_audioOutRate, CMediaEngine::kAudioBufBytes);
        m_e.m_audioFrameFill = 0;
    }
}

bool CConvertRun::Running() const
{
    return ReadFlag(m_e.m_csConvert, m_e.m_bConverting);
}

int CConvertRun::Run()
{
    bool endOfInput = false;
    int status = ReadLoop(endOfInput);
    // What the decoders and the resampler still hold belongs to the file.
    if (status == 0 && endOfInput)
        status = DrainDecoders();
    if (status == 0)
        status = DrainResampler();
    // The last pictures are on screen before the run counts as done.
    if (m_pFeeder) {
        const int shown = m_pFeeder->Finish();
        if (status == 0)
            status = shown;
    }
    const int drained = DrainEncoders();
    return drained != 0 ? drained : status;
}

int CConvertRun::ReadLoop(bool& endOfInput)
{
    PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return -1;
    for (;;) {
        if (!Running())
            return 0;
        AVFormatContext* in = m_e.m_pInFmtCtx.get();
        if (!in)
            return -1;
        const int read = av_read_frame(in, pkt.get());
        if (read < 0) {
            endOfInput = read == AVERROR_EOF || (in->pb && avio_feof(in->pb));
            return endOfInput ? 0 : -1;
        }
        int status = 0;
        if (pkt->stream_index == m_e.m_videoStream)
            status = VideoPacket(pkt.get());
        else if (pkt->stream_index == m_e.m_audioStream)
            status = AudioPacket(pkt.get());
        av_packet_unref(pkt.get());
        if (status != 0)
            return status;
    }
}

int CConvertRun::VideoPacket(AVPacket* pkt)
{
    if (!m_e.m_pVideoEncCtx)
        return 0;
    bool got = false;
    if (!m_e.DecodeVideoPacket(pkt, got))
        return -2;
    return TakePictures(got);
}

int CConvertRun::TakePictures(bool got)
{
    while (got) {
        const int status = Picture();
        if (status != 0)
            return status;
        if (!m_e.ReceiveVideoPicture(got))
            return -2;
    }
    return 0;
}

int CConvertRun::Picture()
{
    ++m_pictureCount;
    const CPicture* picture = &m_e.m_srcPicture;
    if (m_bConvertVideo) {
        if (!m_e.m_pEncSws || !m_e.ConvertPicture(m_e.m_srcPicture, m_e.m_encPicture, m_e.m_pEncSws.get(), m_e.m_srcH))
            return -3;
        picture = &m_e.m_encPicture;
    }
    AVFrame* frame = m_e.m_pEncFrame.get();
    for (int i = 0; i < 4; ++i) {
        frame->data[i] = picture->data[i];
        frame->linesize[i] = picture->linesize[i];
    }

    const int encodes = m_adapter.EncodesFor(m_pictureCount, m_outputCount);
    if (encodes == 0)
        return 0; // dropped: neither encoded nor shown
    for (int i = 0; i < encodes; ++i)
        if (const int status = EncodePicture())
            return status;

    if (g_bVideoAltTs) {
        const int64_t gap = GapFrames(g_videoClockMs, m_outputCount, m_outFrameMs);
        if (m_bRepeatForGap) {
            for (int64_t i = 0; i < gap && Running(); ++i)
                if (const int status = EncodePicture())
                    return status;
        } else {
            m_outputCount += gap;
        }
    }

    return m_pFeeder->Show(m_e.m_srcPicture);
}

int CConvertRun::EncodePicture()
{
    AVFrame* frame = m_e.m_pEncFrame.get();
    frame->pts = m_outputCount;
    const int status = EncodeVideoFrame(m_e, frame);
    ++m_outputCount;
    return status;
}

int CConvertRun::AudioPacket(AVPacket* pkt)
{
    if (!m_e.m_pAudioEncCtx)
        return 0;
    int bytes = 0;
    if (!m_e.DecodeAudioPacket(pkt, bytes))
        return -2;
    return TakeSamples(bytes);
}

int CConvertRun::TakeSamples(int bytes)
{
    while (bytes > 0) {
        if (const int status = AudioChunk())
            return status;
        if (!m_e.ReceiveAudioSamples(bytes))
            return -2;
    }
    return 0;
}

int CConvertRun::AudioChunk()
{
    const uint8_t* in = m_e.m_pAudioBuf.get() + m_e.m_audioBufPos;
    const int size = m_e.m_audioBufSize - m_e.m_audioBufPos;
    m_e.m_audioBufPos = m_e.m_audioBufSize;
    if (size <= 0)
        return 0;
    if (!m_bResample)
        return Slice(in, size);

    // Piece by piece, so that no output is larger than the buffer.
    SwrContext* swr = m_e.m_pResampler.get();
    const int maxOut = CMediaEngine::kAudioBufBytes / m_outSampleBytes;
    int inSamples = size / m_inSampleBytes;
    while (inSamples > 0) {
        int n = inSamples;
        while (n > 1 && swr_get_out_samples(swr, n) > maxOut)
            n /= 2;
        uint8_t* out = m_e.m_pResampleBuf.get();
        const int got = swr_convert(swr, &out, maxOut, &in, n);
        if (got < 0)
            return -3;
        in += static_cast<ptrdiff_t>(n) * m_inSampleBytes;
        inSamples -= n;
        if (const int status = Slice(m_e.m_pResampleBuf.get(), got * m_outSampleBytes))
            return status;
    }
    return 0;
}

int CConvertRun::Slice(const uint8_t* source, int size)
{
    int pos = 0;
    bool full = false;
    while (FillAudioFrame(m_e, source, size, pos, full) && full)
        if (const int status = EncodeAudioFrame(m_e, false))
            return status;
    return 0;
}

int CConvertRun::DrainResampler()
{
    if (!m_e.m_pAudioEncCtx || !m_bResample)
        return 0;
    const int maxOut = CMediaEngine::kAudioBufBytes / m_outSampleBytes;
    for (;;) {
        uint8_t* out = m_e.m_pResampleBuf.get();
        const int got = swr_convert(m_e.m_pResampler.get(), &out, maxOut, nullptr, 0);
        if (got < 0)
            return -3;
        if (got == 0)
            return 0;
        if (const int status = Slice(m_e.m_pResampleBuf.get(), got * m_outSampleBytes))
            return status;
    }
}

int CConvertRun::DrainDecoders()
{
    if (m_e.m_pVideoEncCtx) {
        bool got = false;
        if (!m_e.DecodeVideoPacket(nullptr, got))
            return -2;
        if (const int status = TakePictures(got))
            return status;
    }
    if (m_e.m_pAudioEncCtx) {
        int bytes = 0;
        if (!m_e.DecodeAudioPacket(nullptr, bytes))
            return -2;
        return TakeSamples(bytes);
    }
    return 0;
}

int CConvertRun::DrainEncoders()
{
    int status = 0;
    if (m_e.m_pVideoEncCtx)
        status = EncodeVideoFrame(m_e, nullptr);
    // The last, short audio frame is encoded too: the encoder pads it.
    if (m_e.m_pAudioEncCtx)
        if (const int drained = EncodeAudioFrame(m_e, true))
            status = drained;
    return status;
}
