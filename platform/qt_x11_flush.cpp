#include "platform/qt_x11_flush.h"

#include <QGuiApplication>

// After Qt's headers: Xlib's macros (KeyPress, None) would clash with them.
#include <X11/Xlib.h>

void FlushWindowSystem()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (Display* display = x11 ? x11->display() : nullptr)
        XFlush(display);
}
