#pragma once
// A picture: four plane pointers and line sizes over one buffer of its own.
extern "C" {
#include <libavutil/pixfmt.h>
}
#include <cstdint>

struct CPicture {
    CPicture() = default;
    ~CPicture() { Free(); }
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;

    // Releases any buffer, then allocates one for fmt at w x h; false (and
    // no buffer) on failure.
    bool Alloc(AVPixelFormat fmt, int w, int h);
    void Free();
    bool HasBuffer() const { return data[0] != nullptr; }
    // Trades buffers and geometry with other.
    void Swap(CPicture& other);

    uint8_t* data[4] = {};
    int linesize[4] = {};
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int width = 0;
    int height = 0;
};
