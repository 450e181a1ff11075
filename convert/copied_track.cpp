#include "convert/copied_track.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>

int64_t CopyOriginUs(const AVFormatContext* input)
{
    return input && input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
}

void CCopiedTrack::Begin(const AVFormatContext* input)
{
    const AVStream* in = input->streams[m_inStream];
    m_timeBase = in->time_base;
    m_origin = av_rescale_q(CopyOriginUs(input), AV_TIME_BASE_Q, in->time_base);
    m_times.emplace(in);
    m_bStarted = false;
    AVCodecParameters* par = in->codecpar;
    m_pSound = par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0 ? par : nullptr;
    m_lastSoundEnd = AV_NOPTS_VALUE;
}

CRunStatus CCopiedTrack::Packet(AVPacket* pkt, const Writer& write)
{
    if (!m_times) {
        av_packet_unref(pkt);
        return CRunStatus::StepFailed;
    }
    if (!m_bStarted && !(pkt->flags & AV_PKT_FLAG_KEY)) {
        av_packet_unref(pkt);
        return CRunStatus::Done;
    }
    m_bStarted = true;
    m_times->Fill(pkt);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts -= m_origin;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts -= m_origin;
    pkt->pos = -1;
    if (m_pSound && pkt->dts != AV_NOPTS_VALUE && m_outTimeBase.num > 0 && m_outTimeBase.den > 0)
        return SoundPacket(pkt, write);
    return write(pkt, m_outStream, m_timeBase);
}

CRunStatus CCopiedTrack::SoundPacket(AVPacket* pkt, const Writer& write)
{
    // A packet's samples, from its size where the codec says, else the
    // stream's frame size.
    int samples = av_get_audio_frame_duration2(m_pSound, pkt->size);
    if (samples <= 0)
        samples = std::max(m_pSound->frame_size, 0);
    pkt->dts = av_rescale_delta(m_timeBase, pkt->dts, AVRational{1, m_pSound->sample_rate}, samples, &m_lastSoundEnd,
                                m_outTimeBase);
    pkt->pts = pkt->dts;
    pkt->duration = av_rescale_q(pkt->duration, m_timeBase, m_outTimeBase);
    return write(pkt, m_outStream, m_outTimeBase);
}
