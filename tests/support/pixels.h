#pragma once
// Reading pixels of an RGB24 read-back of the video area.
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
