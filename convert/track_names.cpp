/*
 * Copies a language or name only when it is not empty, so out otherwise keeps the tag it had.
 */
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
    // Flags outside the mask stay as out had them.
    out->disposition = (out->disposition & ~kKeptDispositions) | (in->disposition & kKeptDispositions);
}
