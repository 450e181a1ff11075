// The container table, muxer look-up and the encoder lists of a muxer.
#include "convert/container_list.h"
#include "convert/codec_tags.h"
#include "convert/muxer_check.h"
#include "engine/convert_control.h"

#include <algorithm>

namespace {
const char* const kContainerTexts[] = {
    "asf(asf,wmv,wma格式文件)", "avi(avi格式文件)",      "flv(flv格式文件)",
    "ipod(m4v,m4a格式文件)",    "matroska(mkv格式文件)", "mov(mov格式文件)",
    "3gp(3gp格式文件)",         "mp4(mp4格式文件)",      "psp(mp4,psp格式文件)",
    "3g2(3g2格式文件)",         "mpeg(mpg,mpeg格式文件)", "dvd(dvd格式文件)",
    "svcd(vob格式文件)",        "vcd(dat格式文件)",      "vob(vob格式文件)",
    "mpegts(ts,m2t,m2ts格式文件)", "rm(rm,ra格式文件)",   "swf(swf格式文件)",
};

std::string EncoderText(const AVCodec* encoder)
{
    return std::string(encoder->name) + "(" + (encoder->long_name ? encoder->long_name : "") + ")";
}

bool Contains(const std::vector<uint32_t>& ids, AVCodecID id)
{
    return std::find(ids.begin(), ids.end(), static_cast<uint32_t>(id)) != ids.end();
}

// Appends the encoder of id to one list pair, with the xvid entry after a
// video MPEG-4 entry. Ids already listed are skipped, and so are encoders
// whose output the muxer would refuse or store wrongly.
void AddEncoder(const AVOutputFormat* muxer, AVCodecID id, std::vector<std::string>& texts,
                std::vector<uint32_t>& ids)
{
    if (id == AV_CODEC_ID_NONE || Contains(ids, id))
        return;
    const AVCodec* encoder = avcodec_find_encoder(id);
    if (!encoder || !MuxerTakesEncoder(muxer, encoder))
        return;
    texts.push_back(EncoderText(encoder));
    ids.push_back(id);
    if (id == AV_CODEC_ID_MPEG4) {
        const AVCodec* xvid = avcodec_find_encoder_by_name("libxvid");
        if (xvid && MuxerTakesEncoder(muxer, xvid)) {
            texts.push_back(EncoderText(xvid));
            ids.push_back(id);
        }
    }
}
} // namespace

void ListContainers(std::vector<std::string>& texts)
{
    texts.assign(std::begin(kContainerTexts), std::end(kContainerTexts));
}

std::vector<std::string> ContainerMuxerNames()
{
    std::vector<std::string> names;
    for (const std::string text : kContainerTexts)
        names.push_back(text.substr(0, text.find('(')));
    return names;
}

const AVOutputFormat* FindMuxer(const std::string& name)
{
    void* opaque = nullptr;
    while (const AVOutputFormat* muxer = av_muxer_iterate(&opaque))
        if (muxer->name && name == muxer->name)
            return muxer;
    return nullptr;
}

bool ListMuxerEncoders(const AVOutputFormat* muxer, std::vector<std::string>& videoTexts,
                       std::vector<uint32_t>& videoIds, std::vector<std::string>& audioTexts,
                       std::vector<uint32_t>& audioIds)
{
    videoTexts.clear();
    videoIds.clear();
    audioTexts.clear();
    audioIds.clear();
    if (!muxer)
        return false;

    AddEncoder(muxer, muxer->video_codec, videoTexts, videoIds);
    AddEncoder(muxer, muxer->audio_codec, audioTexts, audioIds);
    for (AVCodecID id : TaggedCodecIds(muxer)) {
        switch (avcodec_get_type(id)) {
        case AVMEDIA_TYPE_VIDEO:
            AddEncoder(muxer, id, videoTexts, videoIds);
            break;
        case AVMEDIA_TYPE_AUDIO:
            AddEncoder(muxer, id, audioTexts, audioIds);
            break;
        default:
            break;
        }
    }
    return true;
}
