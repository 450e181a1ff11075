#include "tests/support/damaged_media.h"

#include "tests/support/media.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
// An EBML element: its one-byte id, a one-byte size (0x80 | n) and n bytes.
std::string Element(unsigned char id, const std::string& value)
{
    return std::string(1, static_cast<char>(id)) + static_cast<char>(0x80 | value.size()) + value;
}

std::string BigEndianDouble(double value)
{
    unsigned char bytes[8];
    std::memcpy(bytes, &value, sizeof bytes);
    std::string out;
    for (int i = 7; i >= 0; --i)
        out += static_cast<char>(bytes[i]);
    return out;
}
} // namespace

std::string LyingAudioHeader(const std::string& fileName, CAudioHeaderLie lie, bool withVideo)
{
    const std::string src =
        withVideo ? MakeMedia("pcm_with_video.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=1 -f lavfi -i "
                                                    "sine=r=44100:d=1 -c:v mpeg4 -c:a pcm_s16le -ac 1")
                  : MakeMedia("pcm_only.mkv", "-f lavfi -i sine=r=44100:d=1 -c:a pcm_s16le -ac 1");
    std::ifstream in(src, std::ios::binary);
    if (src.empty() || !in)
        return {};
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // SamplingFrequency (0xB5, a double) and Channels (0x9F, one byte).
    const std::string truth = lie == CAudioHeaderLie::ZeroHz ? Element(0xB5, BigEndianDouble(44100.0))
                                                            : Element(0x9F, std::string(1, '\x01'));
    const std::string said = lie == CAudioHeaderLie::ZeroHz ? Element(0xB5, BigEndianDouble(0.0))
                                                           : Element(0x9F, std::string(1, '\x00'));
    const size_t at = bytes.find(truth);
    if (at == std::string::npos)
        return {};
    bytes.replace(at, truth.size(), said);
    const std::string path = TestDir() + "/" + fileName;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string JumpingTs(const std::string& fileName, const std::vector<CTsSegment>& segments)
{
    const auto seconds = [](double s) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", s);
        return std::string(text);
    };
    std::string joined;
    for (size_t i = 0; i < segments.size(); ++i) {
        const CTsSegment& seg = segments[i];
        std::string args = "-f lavfi -i testsrc=s=160x120:r=25:d=" + seconds(seg.seconds);
        if (seg.withSound)
            args += " -f lavfi -i sine=d=" + seconds(seg.seconds) + " -c:a mp2";
        args += " -c:v mpeg2video -output_ts_offset " + seconds(seg.offsetS);
        const std::string piece = MakeMedia(fileName + "_" + std::to_string(i) + ".ts", args);
        std::ifstream in(piece, std::ios::binary);
        if (piece.empty() || !in)
            return {};
        joined.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string path = TestDir() + "/" + fileName;
    std::ofstream(path, std::ios::binary) << joined;
    return path;
}

std::string WithNoise(const std::string& src, const std::string& fileName, double at, size_t bytes)
{
    std::ifstream in(src, std::ios::binary);
    if (src.empty() || !in)
        return {};
    std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t from = static_cast<size_t>(static_cast<double>(data.size()) * at);
    // Multiplicative hashing: bytes with no period a demuxer could lock on.
    for (size_t i = from; i < from + bytes && i < data.size(); ++i)
        data[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string path = TestDir() + "/" + fileName;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out << data;
    out.close();
    return out ? path : std::string();
}

std::string UnreadableAfter(const std::string& fileName, int goodFrames)
{
    const std::string src = MakeMedia("whole_" + fileName, "-f lavfi -i testsrc=s=64x48:r=25:d=2 -pix_fmt yuv420p");
    std::ifstream in(src, std::ios::binary);
    if (src.empty() || !in)
        return {};
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string header = "FRAME\n";
    int frame = 0;
    for (size_t at = bytes.find(header); at != std::string::npos; at = bytes.find(header, at + 1), ++frame)
        if (frame >= goodFrames)
            bytes[at + 4] = 'X';
    if (frame <= goodFrames)
        return {};
    const std::string path = TestDir() + "/" + fileName;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return out ? path : std::string();
}
