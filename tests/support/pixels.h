#pragma once
// Reading pixels of an RGB24 read-back of the video area.
#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgb {
    int r, g, b;
};

inline Rgb PixelAt(const std::vector<uint8_t>& rgb, int w, int x, int y)
{
    const size_t i = (static_cast<size_t>(y) * w + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

// Bounding box of the pixels where all three channels pass threshold; empty
// (w 0) when none does.
inline SDL_Rect BrightBox(const std::vector<uint8_t>& rgb, int w, int h, int threshold)
{
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb p = PixelAt(rgb, w, x, y);
            if (p.r > threshold && p.g > threshold && p.b > threshold) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    return x1 < 0 ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Bounding box of the pixels that are not black, outside skip (the
// watermark): where the picture lies in the area.
inline SDL_Rect PictureBox(const std::vector<uint8_t>& rgb, int w, int h, const SDL_Rect& skip)
{
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x >= skip.x && x < skip.x + skip.w && y >= skip.y && y < skip.y + skip.h)
                continue;
            const Rgb p = PixelAt(rgb, w, x, y);
            if (p.r > 24 || p.g > 24 || p.b > 24) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    return x1 < 0 ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}
