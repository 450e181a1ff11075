#include "tests/support/picture_side_data.h"

#include "engine/ffmpeg_raii.h"
#include "tests/support/media.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/mastering_display_metadata.h>
}

#include <cstring>
#include <vector>

namespace {
// Hands data (av_malloc'ed, size bytes) to the stream; freed on failure.
bool AddSideData(AVStream* st, AVPacketSideDataType type, uint8_t* data, size_t size)
{
    if (!data)
        return false;
#if LIBAVCODEC_VERSION_INT < AV_VERSION_INT(60, 30, 100)
    if (av_stream_add_side_data(st, type, data, size) < 0) {
#else
    if (!av_packet_side_data_add(&st->codecpar->coded_side_data, &st->codecpar->nb_coded_side_data, type, data, size,
                                 0)) {
#endif
        av_free(data);
        return false;
    }
    return true;
}

bool AddRotation(AVStream* st, int degrees)
{
    auto* matrix = static_cast<int32_t*>(av_malloc(9 * sizeof(int32_t)));
    if (!matrix)
        return false;
    av_display_rotation_set(matrix, degrees);
    return AddSideData(st, AV_PKT_DATA_DISPLAYMATRIX, reinterpret_cast<uint8_t*>(matrix), 9 * sizeof(int32_t));
}

bool AddHdr10(AVStream* st)
{
    AVMasteringDisplayMetadata* mastering = av_mastering_display_metadata_alloc();
    if (!mastering)
        return false;
    // BT.2020's primaries and D65, 0.0001 to 1000 cd/m².
    const int primaries[3][2] = {{34000, 16000}, {13250, 34500}, {7500, 3000}}; // R, G, B in 1/50000
    for (int i = 0; i < 3; ++i) {
        mastering->display_primaries[i][0] = av_make_q(primaries[i][0], 50000);
        mastering->display_primaries[i][1] = av_make_q(primaries[i][1], 50000);
    }
    mastering->white_point[0] = av_make_q(15635, 50000);
    mastering->white_point[1] = av_make_q(16450, 50000);
    mastering->min_luminance = av_make_q(1, 10000);
    mastering->max_luminance = av_make_q(1000, 1);
    mastering->has_primaries = 1;
    mastering->has_luminance = 1;
    if (!AddSideData(st, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, reinterpret_cast<uint8_t*>(mastering),
                     sizeof(*mastering)))
        return false;
    size_t size = 0;
    AVContentLightMetadata* light = av_content_light_metadata_alloc(&size);
    if (!light)
        return false;
    light->MaxCLL = 1000;
    light->MaxFALL = 400;
    return AddSideData(st, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, reinterpret_cast<uint8_t*>(light), size);
}
} // namespace

std::string WithPictureSideData(const std::string& src, const std::string& fileName, const PictureSideData& add)
{
    const std::string path = TestDir() + "/" + fileName;
    AVFormatContext* rawIn = nullptr;
    if (src.empty() || avformat_open_input(&rawIn, src.c_str(), nullptr, nullptr) != 0)
        return {};
    InputFormatPtr in(rawIn);
    if (avformat_find_stream_info(rawIn, nullptr) < 0)
        return {};
    AVFormatContext* rawOut = nullptr;
    if (avformat_alloc_output_context2(&rawOut, nullptr, nullptr, path.c_str()) < 0)
        return {};
    OutputFormatPtr out(rawOut);
    bool pictureDone = false;
    for (unsigned i = 0; i < rawIn->nb_streams; ++i) {
        const AVStream* from = rawIn->streams[i];
        AVStream* st = avformat_new_stream(rawOut, nullptr);
        if (!st || avcodec_parameters_copy(st->codecpar, from->codecpar) < 0 ||
            av_dict_copy(&st->metadata, from->metadata, 0) < 0)
            return {};
        st->codecpar->codec_tag = 0;
        st->time_base = from->time_base;
        st->sample_aspect_ratio = from->sample_aspect_ratio;
        st->avg_frame_rate = from->avg_frame_rate;
        st->disposition = from->disposition;
        if (from->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || pictureDone)
            continue;
        pictureDone = true;
        if ((add.rotationDegrees != 0 && !AddRotation(st, add.rotationDegrees)) || (add.hdr10 && !AddHdr10(st)))
            return {};
    }
    if (avio_open(&rawOut->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return {};
    bool ok = avformat_write_header(rawOut, nullptr) >= 0;
    PacketPtr pkt(av_packet_alloc());
    while (ok && pkt && av_read_frame(rawIn, pkt.get()) >= 0) {
        const AVStream* from = rawIn->streams[pkt->stream_index];
        av_packet_rescale_ts(pkt.get(), from->time_base, rawOut->streams[pkt->stream_index]->time_base);
        pkt->pos = -1;
        ok = av_interleaved_write_frame(rawOut, pkt.get()) >= 0;
    }
    ok = ok && pkt && av_write_trailer(rawOut) >= 0;
    avio_closep(&rawOut->pb);
    return ok ? path : std::string();
}
