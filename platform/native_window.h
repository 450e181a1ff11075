#pragma once
#include <cstdint>
#include <memory>

// A native child window that SDL can adopt (an X11 window id on Linux).
class CNativeWindow {
public:
    virtual ~CNativeWindow() = default;
    virtual uintptr_t NativeHandle() const = 0;
};

struct WindowRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Something that can host the video child window: the frame control of the
// dialog, or a bare X11 window in tests.
class CNativeParent {
public:
    virtual ~CNativeParent() = default;
    // Creates a visible child window at rect (in the parent's client
    // coordinates); null on failure.
    virtual std::unique_ptr<CNativeWindow> CreateChild(const WindowRect& rect) = 0;
};
