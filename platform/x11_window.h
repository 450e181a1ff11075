#pragma once
#include "platform/native_window.h"

#include <memory>

// A top-level X11 window that hosts child windows; used where no dialog is
// around (tests, benchmarks). Has its own connection to the X server.
class CX11Parent : public CNativeParent {
public:
    // Opens the display named by $DISPLAY and maps a w x h window; Valid()
    // tells whether that worked.
    CX11Parent(int w, int h);
    ~CX11Parent() override;
    CX11Parent(const CX11Parent&) = delete;
    CX11Parent& operator=(const CX11Parent&) = delete;

    bool Valid() const;
    std::unique_ptr<CNativeWindow> CreateChild(const WindowRect& rect) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
