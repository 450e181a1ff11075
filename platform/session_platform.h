#pragma once
// The window system the program runs on. The video area is an X11 window
// that SDL's x11 driver draws into, so the dialog must be an X11 client too:
// in a Wayland session with Xwayland, Qt would pick its wayland platform and
// hand SDL a Wayland surface as an X window. Toolkit-free: it runs before
// the application object exists.

// What ChooseSessionPlatform found and did.
enum class CSessionPlatform {
    X11,        // an X display answers: Qt on xcb and SDL on x11 unless the user chose
    NoX11,      // no X display answers (Wayland only): the dialog runs without a video area
    UserChosen, // the user named Qt's platform (QT_QPA_PLATFORM or -platform): left alone
};

// Sets QT_QPA_PLATFORM=xcb and SDL_VIDEODRIVER=x11 where an X display is
// there, each unless the user set it; without one SDL's video driver is
// the dummy one (unless set). The X display is tried only where a
// Wayland display is named as well (elsewhere Qt picks xcb itself). Call
// before the application object is made and before any thread starts.
CSessionPlatform ChooseSessionPlatform(int argc, char** argv);

// Makes Xlib report X errors on stderr instead of ending the process (its
// default), also for SDL's own connection. Call after the application
// object exists: Qt's xcb platform installs a handler of its own that hides
// them.
void InstallX11ErrorReporter();

// X errors reported so far (any thread).
unsigned X11ErrorsReported();
