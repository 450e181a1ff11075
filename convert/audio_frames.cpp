#include "convert/audio_frames.h"

#include <cstring>

int AudioFrameBytes(int encFrameSize, int outSampleBytes, int decFrameSize, int inSampleBytes, int decSampleRate,
                    int bufferBytes)
{
    if (outSampleBytes <= 0 || inSampleBytes <= 0 || bufferBytes <= 0)
        return 0;
    int64_t bytes;
    if (encFrameSize > 1)
        bytes = int64_t{encFrameSize} * outSampleBytes;
    else if (decFrameSize > 1)
        bytes = int64_t{decFrameSize} * inSampleBytes;
    else
        bytes = int64_t{decSampleRate} * inSampleBytes;
    if (bytes > bufferBytes)
        bytes = bufferBytes;
    // The gathered frame holds output samples: whole ones only.
    bytes -= bytes % outSampleBytes;
    return static_cast<int>(bytes);
}

void DeinterleaveSamples(const uint8_t* packed, uint8_t* const* planes, int samples, int channels,
                         int bytesPerSample)
{
    const int stride = channels * bytesPerSample;
    for (int ch = 0; ch < channels; ++ch) {
        const uint8_t* src = packed + ch * bytesPerSample;
        uint8_t* dst = planes[ch];
        for (int s = 0; s < samples; ++s, src += stride, dst += bytesPerSample)
            std::memcpy(dst, src, bytesPerSample);
    }
}
