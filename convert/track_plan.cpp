#include "convert/track_plan.h"
#include "convert/track_check.h"

CTrackPlan PlanTracks(const AVFormatContext* input, const AVOutputFormat* muxer, const AVCodec* video,
                      const AVCodec* audio, const std::vector<int>& soundtracks, int defaultAudio)
{
    CTrackPlan plan;
    if (!input || !muxer)
        return plan;
    plan.nameKey = TrackNameKey(muxer, audio ? audio : video);
    if (audio && defaultAudio >= 0) {
        plan.audio = soundtracks;
        if (plan.audio.size() > 1 && !MuxerTakesSeveralAudio(muxer, video, audio)) {
            plan.audioLeftOut = static_cast<int>(plan.audio.size()) - 1;
            plan.audio = {defaultAudio};
        }
    }
    // Subtitles and fonts belong to the picture.
    if (!video)
        return plan;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* par = input->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            const AVCodecID codec = SubtitleCodecFor(muxer, par->codec_id);
            if (codec != AV_CODEC_ID_NONE)
                plan.subtitles.push_back({static_cast<int>(i), codec});
            else
                ++plan.subtitlesLeftOut;
        } else if (par->codec_type == AVMEDIA_TYPE_ATTACHMENT && par->extradata_size > 0 &&
                   MuxerTakesAttachment(muxer, par->codec_id)) {
            plan.attachments.push_back(static_cast<int>(i));
        }
    }
    return plan;
}
