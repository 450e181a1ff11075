#pragma once
// Halving a picture before it is scaled for the screen. swscale filters
// every source row horizontally, whatever the ratio: a 3840x2160 picture
// shown at 1920x1080 costs it about 7 ms, while averaging each 2x2 block of
// samples costs about 1 ms and leaves swscale a picture of the area's size
// (or one it shrinks by less than two). The planes are averaged as coded,
// so the colours (matrix and range) are those of the source.
#include "engine/picture.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

// Whether w x h pictures of fmt can be halved: planar 8-bit formats (YUV
// with any subsampling, alpha included), sizes that are multiples of four
// so that every plane halves exactly.
bool CanHalve(AVPixelFormat fmt, int w, int h);

// Whether a w x h picture of fmt shown at showW x showH (or smaller) is
// halved first: it can be and both sides shrink by two or more.
bool HalvesForDisplay(AVPixelFormat fmt, int w, int h, int showW, int showH);

// Averages each 2x2 block of the w x h picture src (fmt) into dst, which
// must be a picture of fmt at w/2 x h/2; false when the sizes or the
// format do not allow it (dst is then untouched).
bool HalvePicture(const uint8_t* const src[], const int srcStride[], AVPixelFormat fmt, int w, int h,
                  CPicture& dst);
