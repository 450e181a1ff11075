#include "platform/session_platform.h"
#include "platform/x11_display.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Only the first few are printed: a broken connection can raise thousands.
constexpr unsigned kErrorsPrinted = 20;
std::atomic<unsigned> g_x11Errors{0};

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// -platform NAME (or --platform NAME), as Qt reads it from the command line.
bool PlatformArgument(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

int ReportX11Error(Display* display, XErrorEvent* e)
{
    const unsigned count = ++g_x11Errors;
    if (count > kErrorsPrinted)
        return 0;
    // The text comes from Xlib's local error database: no request is sent.
    char text[256] = "";
    XGetErrorText(display, e->error_code, text, sizeof text);
    std::fprintf(stderr, "lumatrans: X error %s (request %u.%u, resource 0x%lx)%s\n", text,
                 static_cast<unsigned>(e->request_code), static_cast<unsigned>(e->minor_code), e->resourceid,
                 count == kErrorsPrinted ? "; further X errors are not shown" : "");
    return 0;
}
} // namespace

CSessionPlatform ChooseSessionPlatform(int argc, char** argv)
{
    const bool userChoseQt = IsSet("QT_QPA_PLATFORM") || PlatformArgument(argc, argv);
    bool x11 = IsSet("DISPLAY");
    // Under Wayland, DISPLAY may name an Xwayland that is not there.
    if (x11 && IsSet("WAYLAND_DISPLAY"))
        x11 = XDisplayAnswers();
    // SDL only ever draws into an X11 window of ours; without X11 its
    // wayland driver would be started for nothing (and has crashed on a
    // headless compositor): the dummy driver keeps its video part idle.
    if (!IsSet("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", x11 ? "x11" : "dummy", 1);
    if (userChoseQt)
        return CSessionPlatform::UserChosen;
    if (!x11)
        return CSessionPlatform::NoX11;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return CSessionPlatform::X11;
}

void InstallX11ErrorReporter()
{
    XSetErrorHandler(ReportX11Error);
}

unsigned X11ErrorsReported()
{
    return g_x11Errors.load();
}
