/*
 * Looks up a stream's metadata tags and settles on a track name, with a missing tag read as an
 * empty string so that each source can fall through to the next.
 */
#include "engine/stream_names.h"

namespace {
bool EndsWith(const std::string& s, const char* tail)
{
    const std::string t(tail);
    // The size test comes first because the unsigned subtraction would wrap for a shorter s;
    // "SoundHandler" compares from 12 - 7 = 5.
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The names muxers give handlers by default ("SoundHandler", "VideoHandler",
// "Apple Sound Media Handler", "Core Media Audio", ...).
bool DefaultHandlerName(const std::string& name)
{
    // rfind from position 0 can match only at the start.
    return EndsWith(name, "Handler") || name.rfind("Core Media ", 0) == 0;
}
} // namespace

std::string StreamTag(const AVStream* stream, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(stream->metadata, key, nullptr, 0);
    return entry && entry->value ? entry->value : "";
}

std::string StreamTitle(const AVStream* stream)
{
    const std::string title = StreamTag(stream, "title");
    if (!title.empty())
        return title;
    const std::string handler = StreamTag(stream, "handler_name");
    return DefaultHandlerName(handler) ? "" : handler;
}
