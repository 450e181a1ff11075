/*
 * Picks a frame size in bytes from the first usable source, in 64 bits so that the products can't
 * overflow, then limits it to the buffer.
 */
#include "convert/audio_frames.h"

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
    // With 1024 samples of 4 bytes and a 4094-byte buffer, 4096 becomes 4094, then 4092.
    if (bytes > bufferBytes)
        bytes = bufferBytes;
    // The gathered frame holds output samples: whole ones only.
    bytes -= bytes % outSampleBytes;
    return static_cast<int>(bytes);
}
