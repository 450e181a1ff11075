#include "convert/track_names.h"
#include "engine/stream_names.h"

void CopyTrackNames(const AVStream* in, AVStream* out, const char* nameKey)
{
    const std::string language = StreamTag(in, "language");
    if (!language.empty())
        av_dict_set(&out->metadata, "language", language.c_str(), 0);
    const std::string title = StreamTitle(in);
    if (nameKey && !title.empty())
        av_dict_set(&out->metadata, nameKey, title.c_str(), 0);
    out->disposition = (out->disposition & ~kKeptDispositions) | (in->disposition & kKeptDispositions);
}

void MarkDefaultTrack(AVFormatContext* oc, const std::vector<int>& streams, int chosen)
{
    if (streams.size() < 2 || chosen < 0 || static_cast<size_t>(chosen) >= streams.size())
        return;
    for (const int i : streams)
        if (oc->streams[i]->disposition & AV_DISPOSITION_DEFAULT)
            return;
    oc->streams[streams[static_cast<size_t>(chosen)]]->disposition |= AV_DISPOSITION_DEFAULT;
}
