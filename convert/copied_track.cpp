#include "convert/copied_track.h"

int64_t CopyOriginUs(const AVFormatContext* input)
{
    return input && input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
}

void CCopiedTrack::Begin(const AVFormatContext* input)
{
    const AVStream* in = input->streams[m_inStream];
    m_timeBase = in->time_base;
    m_origin = av_rescale_q(CopyOriginUs(input), AV_TIME_BASE_Q, in->time_base);
    m_times.emplace(in, input->iformat && (input->iformat->flags & AVFMT_TS_DISCONT));
    m_bStarted = false;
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
    return write(pkt, m_outStream, m_timeBase);
}
