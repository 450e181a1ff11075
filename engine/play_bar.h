#pragma once
// The slim bar along the bottom edge of the video area while a play run
// with marks is on: the input's length as a dim track, the marked part in
// a clear colour over it, and the position of the picture on screen as a
// thin marker. It is drawn over the frame on screen only, never into a
// picture that is read back or converted.
#include <SDL.h>

#include <cstdint>

extern "C" {
#include <libavutil/avutil.h>
}

struct CPlayBar {
    // on: a play run is on and marks are set. lengthUs: the input's
    // duration (no bar without one). inUs, outUs: the marks from the
    // input's start (AV_NOPTS_VALUE: from the start, to the end).
    bool on = false;
    int64_t lengthUs = 0;
    int64_t inUs = AV_NOPTS_VALUE;
    int64_t outUs = AV_NOPTS_VALUE;

    bool operator==(const CPlayBar& o) const
    {
        return on == o.on && lengthUs == o.lengthUs && inUs == o.inUs && outUs == o.outUs;
    }
    bool operator!=(const CPlayBar& o) const { return !(*this == o); }
};

// Where the bar's pieces lie in an area of w x h device pixels; scale: the
// area's device pixels per logical pixel. posUs: the position of the
// picture on screen from the input's start (AV_NOPTS_VALUE: no marker).
struct CPlayBarPlace {
    bool shown = false;
    SDL_Rect track{};
    SDL_Rect part{};
    bool hasMarker = false;
    SDL_Rect marker{};
};
CPlayBarPlace PlacePlayBar(const CPlayBar& bar, int64_t posUs, int w, int h, double scale);

// The bar's colours (opaque).
constexpr SDL_Color kPlayBarTrack{70, 70, 70, 255};
constexpr SDL_Color kPlayBarPart{255, 170, 0, 255};
constexpr SDL_Color kPlayBarMarker{255, 255, 255, 255};
