#pragma once
#include <QIcon>

// Icon 128 (IDR_MAINFRAME): a film frame with a play triangle, drawn at
// the sizes the window manager and the About box use.
QIcon AppIcon();
