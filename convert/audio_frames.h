#pragma once
// Sizing and laying out the audio frames handed to the encoder.
#include <cstdint>

// Bytes of one gathered encoder frame: the encoder's frame size when it
// has one above 1, else the decoder's, else one second of input; cut down
// to whole output samples that fit into bufferBytes. 0 when nothing fits.
int AudioFrameBytes(int encFrameSize, int outSampleBytes, int decFrameSize, int inSampleBytes, int decSampleRate,
                    int bufferBytes);

