#include "engine/play_bar.h"

#include <algorithm>
#include <cmath>

namespace {
// Logical pixels: the bar's height and the marker's width.
constexpr double kBarHeight = 4.0;
constexpr double kMarkerWidth = 2.0;

// The column of usAt on a bar of w pixels for an input of lengthUs.
int ColumnOf(int64_t usAt, int64_t lengthUs, int w)
{
    const int64_t us = std::clamp<int64_t>(usAt, 0, lengthUs);
    return static_cast<int>((static_cast<double>(us) * w) / static_cast<double>(lengthUs) + 0.5);
}
} // namespace

CPlayBarPlace PlacePlayBar(const CPlayBar& bar, int64_t posUs, int w, int h, double scale)
{
    CPlayBarPlace place;
    if (!bar.on || bar.lengthUs <= 0 || w <= 0 || h <= 0)
        return place;
    const double s = scale > 0.0 ? scale : 1.0;
    const int barH = std::min(h, std::max(2, static_cast<int>(std::lround(kBarHeight * s))));
    const int y = h - barH;
    place.shown = true;
    place.track = SDL_Rect{0, y, w, barH};
    const int from = bar.inUs != AV_NOPTS_VALUE ? ColumnOf(bar.inUs, bar.lengthUs, w) : 0;
    const int to = bar.outUs != AV_NOPTS_VALUE ? ColumnOf(bar.outUs, bar.lengthUs, w) : w;
    // A part too short to be seen still gets one column.
    place.part = SDL_Rect{std::min(from, w - 1), y, std::max(1, to - from), barH};
    if (posUs != AV_NOPTS_VALUE) {
        const int markerW = std::max(1, static_cast<int>(std::lround(kMarkerWidth * s)));
        const int x = std::clamp(ColumnOf(posUs, bar.lengthUs, w) - markerW / 2, 0, std::max(0, w - markerW));
        place.hasMarker = true;
        place.marker = SDL_Rect{x, y, markerW, barH};
    }
    return place;
}
