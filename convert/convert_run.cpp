#include "convert/convert_run.h"
#include "convert/audio_frames.h"
#include "convert/encode_steps.h"
#include "convert/frame_timing.h"
#include "engine/media_engine.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Audio timestamps may wander this far from the samples written before a
// gap is filled or an overlap dropped.
constexpr double kAudioToleranceSeconds = 0.03;
// Silence is written in pieces of this many samples.
constexpr int kSilenceChunk = 4096;
} // namespace

CConvertRun::CConvertRun(CMediaEngine& engine) : m_e(engine)
{
    const AVFormatContext* in = m_e.m_pInFmtCtx.get();
    if (in && in->start_time != AV_NOPTS_VALUE)
        m_startUs = in->start_time;
    m_e.m_outPacketsWritten = 0;
    m_e.m_audioPtsOffset = 0;
    m_lastPictureUs = AV_NOPTS_VALUE;
    const AVCodecID videoId = m_e.m_pVideoEncCtx ? m_e.m_pVideoEncCtx->codec_id : AV_CODEC_ID_NONE;
    m_bCommonStart = NeedsCommonStart(videoId, m_e.m_pOutFormat ? m_e.m_pOutFormat->name : nullptr);

    if (const AVCodecContext* enc = m_e.m_pVideoEncCtx.get()) {
        m_bConvertVideo = m_e.m_pEncSws != nullptr || m_e.m_encPicture.HasBuffer();
        m_frameUs = FrameUsOfTimeBase(enc->time_base);
        if (in && m_e.m_videoStream >= 0) {
            const AVStream* st = in->streams[m_e.m_videoStream];
            m_inFrameUs = FrameUsOfRate(st->avg_frame_rate, FrameUsOfRate(st->r_frame_rate, m_frameUs));
        }
        AVFrame* frame = m_e.m_pEncFrame.get();
        frame->format = enc->pix_fmt;
        frame->width = enc->width;
        frame->height = enc->height;
        frame->quality = enc->global_quality;
        frame->pts = AV_NOPTS_VALUE;
        if (!m_held.Alloc(enc->pix_fmt, enc->width, enc->height))
            m_held.Free();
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
        status = FinishTimeline(endOfInput);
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
        const int read = m_e.ReadInputPacket(pkt.get());
        // A read cut short by a stop is the stop, not a damaged input.
        if (read < 0 && !Running())
            return 0;
        if (read <= 0) {
            endOfInput = read == 0;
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

// ---------------------------------------------------------------- video

int CConvertRun::VideoPacket(AVPacket* pkt)
{
    if (!m_e.m_pVideoEncCtx)
        return 0;
    bool got = false;
    // A packet the decoder refuses is damaged: it is skipped, and the
    // pictures it still gives are taken.
    if (!m_e.DecodeVideoPacket(pkt, got))
        return 0;
    return TakePictures(got);
}

int CConvertRun::TakePictures(bool got)
{
    while (got) {
        const int status = Picture();
        if (status != 0)
            return status;
        if (!m_e.ReceiveVideoPicture(got))
            return 0; // a damaged picture: the next packet goes on
    }
    return 0;
}

int CConvertRun::Picture()
{
    if (!m_held.HasBuffer())
        return -3;
    const int64_t at = PictureTime(m_e.m_srcPicturePts, m_startUs, m_lastPictureUs, m_inFrameUs);
    // A picture lasts until the next one; the last one as long as the one
    // before it (the nominal rate when there was none).
    const int64_t lasts = m_lastPictureUs != AV_NOPTS_VALUE && at > m_lastPictureUs
                              ? at - m_lastPictureUs
                              : static_cast<int64_t>(m_inFrameUs);
    m_lastPictureUs = at;
    m_videoEndUs = at + lasts;
    const int64_t first = FirstFrameAtOrAfter(static_cast<double>(at), m_frameUs);

    // The held picture stays on every frame before this one is due.
    int status = 0;
    if (m_bHeld)
        status = EncodeHeldUntil(first);
    else if (m_bCommonStart)
        status = EncodeBlackUntil(first);
    else
        m_nextFrame = std::max(m_nextFrame, first);
    if (status != 0)
        return status;

    if (const int held = HoldPicture())
        return held;
    return m_pFeeder->Show(m_e.m_srcPicture);
}

int CConvertRun::HoldPicture()
{
    const CPicture& src = m_e.m_srcPicture;
    if (m_bConvertVideo) {
        if (!m_e.m_pEncSws || !m_e.ConvertPicture(src, m_held, m_e.m_pEncSws.get(), m_e.m_srcH))
            return -3;
    } else {
        if (src.width != m_held.width || src.height != m_held.height || src.format != m_held.format)
            return -3;
        const uint8_t* planes[4] = {src.data[0], src.data[1], src.data[2], src.data[3]};
        av_image_copy(m_held.data, m_held.linesize, planes, src.linesize, src.format, src.width, src.height);
    }
    m_bHeld = true;
    return 0;
}

int CConvertRun::EncodeHeldUntil(int64_t frame)
{
    return EncodeUntil(m_held, frame);
}

// Encodes picture on every frame up to frame. A hole is filled frame by
// frame; a stop ends the filling after one frame.
int CConvertRun::EncodeUntil(const CPicture& picture, int64_t frame)
{
    AVFrame* out = m_e.m_pEncFrame.get();
    for (int i = 0; i < 4; ++i) {
        out->data[i] = picture.data[i];
        out->linesize[i] = picture.linesize[i];
    }
    while (m_nextFrame < frame) {
        if (const int status = EncodeAt(m_nextFrame))
            return status;
        ++m_nextFrame;
        if (!Running())
            break;
    }
    return 0;
}

int CConvertRun::EncodeBlackUntil(int64_t frame)
{
    if (m_nextFrame >= frame)
        return 0;
    if (!m_pBlack) {
        m_pBlack = std::make_unique<CPicture>();
        const AVCodecContext* enc = m_e.m_pVideoEncCtx.get();
        if (!m_pBlack->Alloc(enc->pix_fmt, enc->width, enc->height))
            return -3;
        const ptrdiff_t lines[4] = {m_pBlack->linesize[0], m_pBlack->linesize[1], m_pBlack->linesize[2],
                                    m_pBlack->linesize[3]};
        if (av_image_fill_black(m_pBlack->data, lines, enc->pix_fmt, AVCOL_RANGE_MPEG, enc->width, enc->height) < 0)
            return -3;
    }
    return EncodeUntil(*m_pBlack, frame);
}

int CConvertRun::EncodeAt(int64_t frame)
{
    AVFrame* out = m_e.m_pEncFrame.get();
    out->pts = frame;
    ++m_videoFrames;
    return EncodeVideoFrame(m_e, out);
}

// ---------------------------------------------------------------- audio

int CConvertRun::AudioPacket(AVPacket* pkt)
{
    if (!m_e.m_pAudioEncCtx)
        return 0;
    int bytes = 0;
    // A packet the decoder refuses is damaged: skipped.
    if (!m_e.DecodeAudioPacket(pkt, bytes))
        return 0;
    return TakeSamples(bytes);
}

int CConvertRun::TakeSamples(int bytes)
{
    while (bytes > 0) {
        if (const int status = AudioChunk())
            return status;
        if (!m_e.ReceiveAudioSamples(bytes))
            return 0;
    }
    return 0;
}

int CConvertRun::AudioChunk()
{
    const uint8_t* in = m_e.m_pAudioBuf.get() + m_e.m_audioBufPos;
    int size = m_e.m_audioBufSize - m_e.m_audioBufPos;
    m_e.m_audioBufPos = m_e.m_audioBufSize;
    if (size <= 0 || m_inSampleBytes <= 0)
        return 0;
    int drop = 0;
    if (const int status = PlaceAudio(m_e.m_audioBufPts, size / m_inSampleBytes, drop))
        return status;
    in += static_cast<ptrdiff_t>(drop) * m_inSampleBytes;
    size -= drop * m_inSampleBytes;
    return size > 0 ? Feed(in, size) : 0;
}

int64_t CConvertRun::AudioWrittenSamples() const
{
    const AVCodecContext* enc = m_e.m_pAudioEncCtx.get();
    int64_t written = m_e.m_audioPtsOffset + m_e.m_audioSamplesOut;
    if (m_outSampleBytes > 0)
        written += m_e.m_audioFrameFill / m_outSampleBytes;
    if (m_bResample && m_e.m_pResampler)
        written += swr_get_delay(m_e.m_pResampler.get(), enc->sample_rate);
    return written;
}

int CConvertRun::PlaceAudio(int64_t ptsUs, int inSamples, int& dropInSamples)
{
    dropInSamples = 0;
    const int rate = m_e.m_pAudioEncCtx->sample_rate;
    if (ptsUs == AV_NOPTS_VALUE || rate <= 0 || m_e.m_audioOutRate <= 0) {
        m_bAudioPlaced = true; // no time: the samples follow the ones before
        return 0;
    }
    const int64_t chunkPos = av_rescale(ptsUs - m_startUs, rate, AV_TIME_BASE);
    if (!m_bAudioPlaced) {
        m_bAudioPlaced = true;
        if (chunkPos <= 0)
            return 0;
        if (m_bCommonStart)
            return WriteSilence(chunkPos);
        m_e.m_audioPtsOffset = chunkPos;
        return 0;
    }
    const int64_t mismatch =
        AudioMismatch(chunkPos, AudioWrittenSamples(), static_cast<int64_t>(rate * kAudioToleranceSeconds));
    if (mismatch > 0)
        return WriteSilence(mismatch);
    if (mismatch < 0)
        dropInSamples = static_cast<int>(
            std::min<int64_t>(inSamples, av_rescale(-mismatch, m_e.m_audioOutRate, rate)));
    return 0;
}

int CConvertRun::WriteSilence(int64_t outSamples)
{
    // Silence goes the way of decoded samples (in the decoded format, through
    // the resampler), so that it lands after what the resampler still holds.
    const int rate = m_e.m_pAudioEncCtx->sample_rate;
    int64_t inSamples = av_rescale(outSamples, m_e.m_audioOutRate, rate);
    std::vector<uint8_t> silence(static_cast<size_t>(kSilenceChunk) * m_inSampleBytes);
    uint8_t* planes[1] = {silence.data()};
    av_samples_set_silence(planes, 0, kSilenceChunk, m_e.m_audioOutChannels, m_e.m_audioOutFmt);
    while (inSamples > 0) {
        const int n = static_cast<int>(std::min<int64_t>(inSamples, kSilenceChunk));
        if (const int status = Feed(silence.data(), n * m_inSampleBytes))
            return status;
        inSamples -= n;
        if (!Running())
            break;
    }
    return 0;
}

int CConvertRun::Feed(const uint8_t* in, int size)
{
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

// ---------------------------------------------------------------- the end

int CConvertRun::FinishTimeline(bool endOfInput)
{
    const bool video = m_e.m_pVideoEncCtx && m_bHeld;
    const AVCodecContext* audioEnc = m_e.m_pAudioEncCtx.get();
    const bool audio = audioEnc && m_bAudioPlaced && audioEnc->sample_rate > 0;
    if (!endOfInput) {
        if (!m_e.m_pVideoEncCtx || m_videoFrames > 0)
            return 0;
        // Stopped before a picture was encoded: a video track without one
        // is no track a reader can use. The picture on screen becomes its
        // only frame, or black when sound was written but no picture came.
        if (video)
            return EncodeHeldUntil(m_nextFrame + 1);
        if (audio && AudioWrittenSamples() > 0)
            return EncodeBlackUntil(m_nextFrame + 1);
        return 0;
    }
    // The input has ended: both streams go on to the later of their ends,
    // the picture held on, the sound with silence. Audio that outlasts the
    // pictures by less than a frame already ends with them.
    const int64_t audioEndUs =
        audio ? av_rescale(AudioWrittenSamples(), AV_TIME_BASE, audioEnc->sample_rate) : int64_t{0};
    if (video) {
        int64_t endUs = m_videoEndUs;
        if (static_cast<double>(audioEndUs) > static_cast<double>(endUs) + m_frameUs)
            endUs = audioEndUs;
        // The frame count nearest to the end: an end estimated from rounded
        // timestamps must not add a frame. (A last picture due after the
        // last frame is dropped, unless the output would have no picture.)
        const int64_t frames = std::max<int64_t>(std::llround(static_cast<double>(endUs) / m_frameUs),
                                                 m_nextFrame + (m_videoFrames == 0 ? 1 : 0));
        if (const int status = EncodeHeldUntil(frames))
            return status;
    }
    if (audio && video) {
        const auto videoEnd = static_cast<int64_t>(static_cast<double>(m_nextFrame) * m_frameUs);
        const int64_t missing = av_rescale(videoEnd, audioEnc->sample_rate, AV_TIME_BASE) - AudioWrittenSamples();
        if (missing > 0)
            return WriteSilence(missing);
    }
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
        if (m_e.DecodeVideoPacket(nullptr, got))
            if (const int status = TakePictures(got))
                return status;
    }
    if (m_e.m_pAudioEncCtx) {
        int bytes = 0;
        if (m_e.DecodeAudioPacket(nullptr, bytes))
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
