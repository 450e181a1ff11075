#include "tests/support/join_packets.h"

#include "engine/ffmpeg_raii.h"
#include "tests/support/media.h"

#include <cstdlib>
#include <cstring>

namespace {
bool WriteJoined(AVFormatContext* out, const std::string& data, int64_t pts, int64_t dts, int64_t duration,
                 AVRational inBase)
{
    PacketPtr pkt(av_packet_alloc());
    if (!pkt || av_new_packet(pkt.get(), static_cast<int>(data.size())) < 0)
        return false;
    std::memcpy(pkt->data, data.data(), data.size());
    pkt->pts = pts;
    pkt->dts = dts;
    pkt->duration = duration;
    pkt->stream_index = 0;
    av_packet_rescale_ts(pkt.get(), inBase, out->streams[0]->time_base);
    return av_interleaved_write_frame(out, pkt.get()) >= 0;
}
} // namespace

std::string JoinAudioPackets(const std::string& src, const std::string& fileName, int perPacket)
{
    const std::string path = TestDir() + "/" + fileName;
    AVFormatContext* rawIn = nullptr;
    if (src.empty() || avformat_open_input(&rawIn, src.c_str(), nullptr, nullptr) != 0)
        return {};
    InputFormatPtr in(rawIn);
    if (avformat_find_stream_info(rawIn, nullptr) < 0)
        return {};
    const int audio = av_find_best_stream(rawIn, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0)
        return {};
    const AVRational inBase = rawIn->streams[audio]->time_base;

    AVFormatContext* rawOut = nullptr;
    if (avformat_alloc_output_context2(&rawOut, nullptr, nullptr, path.c_str()) < 0)
        return {};
    OutputFormatPtr out(rawOut);
    AVStream* st = avformat_new_stream(rawOut, nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, rawIn->streams[audio]->codecpar) < 0)
        return {};
    st->codecpar->codec_tag = 0;
    st->time_base = inBase;
    if (avio_open(&rawOut->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return {};
    bool ok = avformat_write_header(rawOut, nullptr) >= 0;

    PacketPtr pkt(av_packet_alloc());
    std::string data;
    int64_t pts = AV_NOPTS_VALUE, dts = AV_NOPTS_VALUE, duration = 0;
    int joined = 0;
    while (ok && pkt && av_read_frame(rawIn, pkt.get()) >= 0) {
        if (pkt->stream_index == audio) {
            if (joined == 0) {
                pts = pkt->pts;
                dts = pkt->dts;
                duration = 0;
                data.clear();
            }
            data.append(reinterpret_cast<const char*>(pkt->data), pkt->size);
            duration += pkt->duration;
            if (++joined == perPacket) {
                ok = WriteJoined(rawOut, data, pts, dts, duration, inBase);
                joined = 0;
            }
        }
        av_packet_unref(pkt.get());
    }
    if (ok && joined > 0)
        ok = WriteJoined(rawOut, data, pts, dts, duration, inBase);
    ok = ok && av_write_trailer(rawOut) >= 0;
    avio_closep(&rawOut->pb);
    return ok ? path : std::string();
}

int CountAudioPackets(const std::string& path)
{
    std::string out;
    if (RunCommand("ffprobe -v error -count_packets -select_streams a:0 -show_entries stream=nb_read_packets -of "
                   "default=noprint_wrappers=1:nokey=1 " +
                       ShellQuote(path),
                   &out) != 0 ||
        out.empty())
        return -1;
    return std::atoi(out.c_str());
}
