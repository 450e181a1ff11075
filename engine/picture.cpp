/*
 * Manages a picture's memory as one block that starts at data[0] and holds all its planes.
 */
#include "engine/picture.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

#include <utility>

bool CPicture::Alloc(AVPixelFormat fmt, int w, int h)
{
    // av_image_alloc overwrites the pointers, so an old block would leak.
    Free();
    if (av_image_alloc(data, linesize, w, h, fmt, 32) < 0) {
        Free();
        return false;
    }
    format = fmt;
    width = w;
    height = h;
    return true;
}

void CPicture::Free()
{
    av_freep(&data[0]);
    // The other plane pointers led into the block just freed.
    for (int i = 0; i < 4; ++i) {
        data[i] = nullptr;
        linesize[i] = 0;
    }
    format = AV_PIX_FMT_NONE;
    width = height = 0;
}

void CPicture::Swap(CPicture& other)
{
    for (int i = 0; i < 4; ++i) {
        std::swap(data[i], other.data[i]);
        std::swap(linesize[i], other.linesize[i]);
    }
    std::swap(format, other.format);
    std::swap(width, other.width);
    std::swap(height, other.height);
}
