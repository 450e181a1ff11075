// Walking a muxer's codec-tag tables. AVCodecTag is opaque, but its layout
// (codec id, tag) has not changed in two decades; every entry read through
// the mirror is confirmed with the public look-ups, and should one ever fail
// the tables are queried codec by codec instead.
#include "convert/codec_tags.h"

namespace {
struct CodecTagMirror {
    AVCodecID id;
    unsigned int tag;
};

// Far more entries than any table holds: a walk that gets this far is not
// reading a table.
constexpr int kMaxEntriesPerTable = 8192;

bool WalkTables(const AVCodecTag* const* tables, std::vector<AVCodecID>& ids)
{
    for (int t = 0; tables[t]; ++t) {
        const auto* entry = reinterpret_cast<const CodecTagMirror*>(tables[t]);
        for (int i = 0; entry[i].id != AV_CODEC_ID_NONE; ++i) {
            if (i >= kMaxEntriesPerTable || !avcodec_descriptor_get(entry[i].id))
                return false;
            unsigned int tag = 0;
            if (!av_codec_get_tag2(tables, entry[i].id, &tag) ||
                av_codec_get_id(tables, entry[i].tag) == AV_CODEC_ID_NONE)
                return false;
            ids.push_back(entry[i].id);
        }
    }
    return true;
}

// Every known codec that the tables can store, in id order.
std::vector<AVCodecID> QueryEachCodec(const AVCodecTag* const* tables)
{
    std::vector<AVCodecID> ids;
    const AVCodecDescriptor* desc = nullptr;
    while ((desc = avcodec_descriptor_next(desc))) {
        unsigned int tag = 0;
        if (av_codec_get_tag2(tables, desc->id, &tag))
            ids.push_back(desc->id);
    }
    return ids;
}
} // namespace

std::vector<AVCodecID> TaggedCodecIds(const AVOutputFormat* muxer)
{
    std::vector<AVCodecID> ids;
    if (!muxer || !muxer->codec_tag)
        return ids;
    if (WalkTables(muxer->codec_tag, ids))
        return ids;
    return QueryEachCodec(muxer->codec_tag);
}
