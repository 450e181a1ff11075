#include "convert/copied_stream.h"
#include "engine/stream_timeline.h"

#include <cstring>

namespace {
// The input's tag goes along where the muxer files it under the same codec
// or has no tags for the codec at all; otherwise the muxer picks its own
// (an AVI's "XVID" is no tag for a QuickTime file).
unsigned int KeptTag(const AVCodecParameters* par, const AVOutputFormat* muxer)
{
    if (!par->codec_tag || !muxer->codec_tag)
        return par->codec_tag;
    if (av_codec_get_id(muxer->codec_tag, par->codec_tag) == par->codec_id)
        return par->codec_tag;
    unsigned int tag = 0;
    return av_codec_get_tag2(muxer->codec_tag, par->codec_id, &tag) ? 0 : par->codec_tag;
}

// The stream's own side data (display matrix, mastering display, light
// level): later libraries keep it in the parameters, which the copy of the
// parameters takes along.
bool CopyStreamSideData(AVStream* out, const AVStream* in)
{
#if LIBAVCODEC_VERSION_INT < AV_VERSION_INT(60, 30, 100)
    for (int i = 0; i < in->nb_side_data; ++i) {
        const AVPacketSideData& data = in->side_data[i];
        uint8_t* copy = av_stream_new_side_data(out, data.type, data.size);
        if (!copy)
            return false;
        std::memcpy(copy, data.data, data.size);
    }
#else
    (void)out;
    (void)in;
#endif
    return true;
}
} // namespace

bool SetUpCopiedStream(AVStream* out, const AVStream* in, const AVOutputFormat* muxer)
{
    if (avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
        return false;
    out->codecpar->codec_tag = KeptTag(in->codecpar, muxer);
    out->time_base = in->time_base;
    // The container's aspect where it states one (it may override the
    // bitstream's, or be the only one, as for VP9), else the bitstream's:
    // stream and parameters alike, as muxers refuse two that differ and
    // some write only the parameters'.
    const AVRational aspect = in->sample_aspect_ratio.num > 0 && in->sample_aspect_ratio.den > 0
                                  ? in->sample_aspect_ratio
                                  : in->codecpar->sample_aspect_ratio;
    out->sample_aspect_ratio = aspect;
    out->codecpar->sample_aspect_ratio = aspect;
    out->avg_frame_rate = in->avg_frame_rate;
    out->r_frame_rate = in->r_frame_rate;
    return CopyStreamSideData(out, in);
}

int64_t CCopiedTimes::Duration(const AVPacket* pkt) const
{
    if (pkt->duration > 0)
        return pkt->duration;
    const AVCodecParameters* par = m_pIn->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && m_pIn->avg_frame_rate.num > 0 && m_pIn->avg_frame_rate.den > 0)
        return av_rescale_q(1, av_inv_q(m_pIn->avg_frame_rate), m_pIn->time_base);
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->frame_size > 0 && par->sample_rate > 0)
        return av_rescale_q(par->frame_size, AVRational{1, par->sample_rate}, m_pIn->time_base);
    return 0;
}

void CCopiedTimes::Fill(AVPacket* pkt)
{
    if (m_nextDts == AV_NOPTS_VALUE) {
        const int64_t first = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : 0;
        const int64_t delay = m_pIn->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? m_pIn->codecpar->video_delay : 0;
        m_nextDts = first - delay * Duration(pkt);
    }
    if (pkt->dts == AV_NOPTS_VALUE)
        pkt->dts = m_nextDts;
    m_nextDts = pkt->dts + Duration(pkt);
    if (m_bSpliceable)
        FollowSplice(pkt);
}

void CCopiedTimes::FollowSplice(AVPacket* pkt)
{
    pkt->dts += m_shift;
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts += m_shift;
    if (m_lastOutDts != AV_NOPTS_VALUE) {
        const AVRational tb = m_pIn->time_base;
        const int64_t back = av_rescale_q(CStreamTimeline::kSpliceBackUs, AV_TIME_BASE_Q, tb);
        const int64_t bound = av_rescale_q(CStreamTimeline::kBoundUs, AV_TIME_BASE_Q, tb);
        const int64_t jump = pkt->dts - m_nextOutDts;
        if (pkt->dts + back < m_lastOutDts || jump > bound || jump < -bound) {
            m_shift -= jump;
            pkt->dts -= jump;
            if (pkt->pts != AV_NOPTS_VALUE)
                pkt->pts -= jump;
        }
    }
    m_lastOutDts = pkt->dts;
    m_nextOutDts = pkt->dts + Duration(pkt);
}
