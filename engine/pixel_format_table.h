#pragma once
#include <SDL.h>
extern "C" {
#include <libavutil/pixfmt.h>
}

// SDL texture format for an FFmpeg pixel format: the first entry of the
// table that matches, 0 when none does.
Uint32 LookupTextureFormat(AVPixelFormat format);
