#pragma once
// Looking at a program's windows from outside, over an X connection of the
// test's own.
#include <X11/Xlib.h>

// The shown top-level X window named name (also inside a window manager's
// frame), or 0.
Window FindTopLevel(Display* display, const char* name);

// Coloured (not grey) pixels in the lower half of the video area of the
// program's window (the area at the window's top left, areaW x areaH): the
// first picture of a colour-bar clip has many, the black idle picture and
// its white watermark none. -1 when the window cannot be read.
int ColouredPixels(Display* display, Window window, int areaW, int areaH);
