#include "tests/support/device_sound.h"

#include "tests/support/media.h"

#include <cstring>
#include <fstream>
#include <iterator>

const char* RawFormatForSdl(SDL_AudioFormat format)
{
    const int bits = SDL_AUDIO_BITSIZE(format);
    const bool big = SDL_AUDIO_ISBIGENDIAN(format);
    if (SDL_AUDIO_ISFLOAT(format))
        return bits == 32 ? (big ? "f32be" : "f32le") : nullptr;
    if (bits == 8)
        return SDL_AUDIO_ISSIGNED(format) ? "s8" : "u8";
    if (!SDL_AUDIO_ISSIGNED(format))
        return bits == 16 ? (big ? "u16be" : "u16le") : nullptr;
    if (bits == 16)
        return big ? "s16be" : "s16le";
    if (bits == 32)
        return big ? "s32be" : "s32le";
    return nullptr;
}

const char* RawFormatForSample(AVSampleFormat format)
{
    switch (format) {
    case AV_SAMPLE_FMT_U8:
        return "u8";
    case AV_SAMPLE_FMT_S16:
        return "s16le";
    case AV_SAMPLE_FMT_S32:
        return "s32le";
    case AV_SAMPLE_FMT_FLT:
        return "f32le";
    default:
        return nullptr;
    }
}

std::string DecodeWithFfmpeg(const std::string& path, const char* rawFormat, int rate, int channels)
{
    std::string out;
    if (RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -map 0:a:0 -ar " + std::to_string(rate) +
                       " -ac " + std::to_string(channels) + " -f " + rawFormat + " -",
                   &out) != 0)
        return {};
    return out;
}

namespace {
// One sample at p as a value in [-1, 1], by SDL's description of the format.
double SampleAt(const unsigned char* p, SDL_AudioFormat format)
{
    const int bytes = SDL_AUDIO_BITSIZE(format) / 8;
    unsigned char v[4] = {};
    for (int i = 0; i < bytes; ++i)
        v[i] = SDL_AUDIO_ISBIGENDIAN(format) ? p[bytes - 1 - i] : p[i]; // little-endian from here on
    uint32_t u = 0;
    for (int i = bytes - 1; i >= 0; --i)
        u = (u << 8) | v[i];
    if (SDL_AUDIO_ISFLOAT(format)) {
        float f;
        std::memcpy(&f, &u, sizeof f);
        return f;
    }
    const double full = static_cast<double>(uint64_t{1} << (8 * bytes - 1));
    if (!SDL_AUDIO_ISSIGNED(format))
        return (static_cast<double>(u) - full) / full;
    const int shift = 32 - 8 * bytes;
    const int32_t s = static_cast<int32_t>(u << shift) >> shift;
    return s / full;
}
} // namespace

std::vector<double> SoundSamples(const std::string& bytes, SDL_AudioFormat format, int channels, Uint8 silence)
{
    std::vector<double> samples;
    const size_t sampleBytes = SDL_AUDIO_BITSIZE(format) / 8;
    const size_t frameBytes = sampleBytes * static_cast<size_t>(channels);
    if (frameBytes == 0)
        return samples;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        bool quiet = true;
        for (size_t i = 0; i < frameBytes && quiet; ++i)
            quiet = data[at + i] == silence;
        if (quiet)
            continue;
        for (size_t i = 0; i < frameBytes; i += sampleBytes)
            samples.push_back(SampleAt(data + at + i, format));
    }
    return samples;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
