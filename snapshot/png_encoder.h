#pragma once
#include <cstdint>
#include <vector>

// Encodes an RGB24 image (rows of w * 3 bytes, top row first) as PNG with
// FFmpeg's PNG encoder. False, with png empty, on any failure.
bool EncodePng(const std::vector<uint8_t>& rgb, int w, int h, std::vector<uint8_t>& png);
