#include "tests/support/x11_screen.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

namespace {
// Depth first under window: a window manager (weston's in Xwayland, say)
// puts the program's window into a frame window of its own.
Window FindNamed(Display* display, Window window, const char* name, int depth)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (XFetchName(display, children[i], &title) && title) {
            if (std::strcmp(title, name) == 0)
                found = children[i];
            XFree(title);
        }
        if (!found && depth > 0)
            found = FindNamed(display, children[i], name, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}
} // namespace

Window FindTopLevel(Display* display, const char* name)
{
    return FindNamed(display, DefaultRootWindow(display), name, 1);
}

int ColouredPixels(Display* display, Window window, int areaW, int areaH)
{
    XImage* image = XGetImage(display, window, 0, areaH / 2, areaW, areaH / 2, AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int coloured = 0;
    for (int y = 0; y < image->height; y += 4) {
        for (int x = 0; x < image->width; x += 4) {
            const unsigned long p = XGetPixel(image, x, y);
            const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (std::max({r, g, b}) - std::min({r, g, b}) > 60)
                ++coloured;
        }
    }
    XDestroyImage(image);
    return coloured;
}
