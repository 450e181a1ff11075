#include "platform/x11_window.h"

#include <X11/Xlib.h>

namespace {
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

class CX11Child : public CNativeWindow {
public:
    CX11Child(Display* display, Window window) : m_display(display), m_window(window) {}
    ~CX11Child() override
    {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }
    uintptr_t NativeHandle() const override { return m_window; }

private:
    Display* m_display;
    Window m_window;
};
} // namespace

struct CX11Parent::Impl {
    std::unique_ptr<Display, DisplayCloser> display;
    Window window = 0;
};

CX11Parent::CX11Parent(int w, int h) : m_impl(std::make_unique<Impl>())
{
    m_impl->display.reset(XOpenDisplay(nullptr));
    Display* d = m_impl->display.get();
    if (!d)
        return;
    const int screen = DefaultScreen(d);
    m_impl->window = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(w),
                                         static_cast<unsigned>(h), 0, BlackPixel(d, screen),
                                         BlackPixel(d, screen));
    XMapWindow(d, m_impl->window);
    XSync(d, False);
}

CX11Parent::~CX11Parent()
{
    if (m_impl->display && m_impl->window) {
        XDestroyWindow(m_impl->display.get(), m_impl->window);
        XSync(m_impl->display.get(), False);
    }
}

bool CX11Parent::Valid() const
{
    return m_impl->display && m_impl->window;
}

std::unique_ptr<CNativeWindow> CX11Parent::CreateChild(const WindowRect& rect)
{
    if (!Valid() || rect.w <= 0 || rect.h <= 0)
        return nullptr;
    Display* d = m_impl->display.get();
    const int screen = DefaultScreen(d);
    Window child = XCreateSimpleWindow(d, m_impl->window, rect.x, rect.y, static_cast<unsigned>(rect.w),
                                       static_cast<unsigned>(rect.h), 0, BlackPixel(d, screen),
                                       BlackPixel(d, screen));
    if (!child)
        return nullptr;
    XMapWindow(d, child);
    XSync(d, False);
    return std::make_unique<CX11Child>(d, child);
}
