/*
 * Asks the muxer trials about one kind of track after another: soundtracks first, then, only with
 * a video encoder, subtitles and attachments in stream order. Within a kind, the move of the
 * default track to the front comes last, once it is settled which tracks stay. The plan stores
 * stream indices, so it holds for this input only.
 */
#include "convert/track_plan.h"
#include "convert/track_check.h"

#include <algorithm>

namespace {
// Moves the item at index to the front, the others keeping their order.
template <typename T>
void MoveToFront(std::vector<T>& items, size_t index)
{
    // An index past the end changes nothing; {2, 5, 7} with index 2 becomes {7, 2, 5}.
    if (index < items.size())
        std::rotate(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(index),
                    items.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}
} // namespace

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
            // Counted before the list shrinks to one: of three soundtracks, two are left out.
            plan.audioLeftOut = static_cast<int>(plan.audio.size()) - 1;
            plan.audio = {defaultAudio};
        }
        // A container that keeps no default mark is played from its first
        // soundtrack: the default one goes there.
        const auto found = std::find(plan.audio.begin(), plan.audio.end(), defaultAudio);
        // The size is tested first, so the trial runs only when there is an order to change.
        if (plan.audio.size() > 1 && found != plan.audio.end() && !MuxerKeepsAudioDefault(muxer, audio))
            MoveToFront(plan.audio, static_cast<size_t>(found - plan.audio.begin()));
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
            // An attachment that is not kept is passed over without a count, unlike a subtitle.
            plan.attachments.push_back(static_cast<int>(i));
        }
    }
    // Likewise the subtitle track marked default.
    const auto marked = std::find_if(plan.subtitles.begin(), plan.subtitles.end(), [input](const CTrackPlan::Subtitle& s) {
        return input->streams[s.stream]->disposition & AV_DISPOSITION_DEFAULT;
    });
    // marked is compared with the end before its codec is read.
    if (plan.subtitles.size() > 1 && marked != plan.subtitles.end() && !MuxerKeepsSubtitleDefault(muxer, marked->codec))
        MoveToFront(plan.subtitles, static_cast<size_t>(marked - plan.subtitles.begin()));
    return plan;
}
