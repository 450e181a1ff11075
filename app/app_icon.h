#pragma once
#include <QIcon>
#include <QImage>

// Icon 128 (IDR_MAINFRAME): a film frame with a play triangle, drawn at
// the sizes the window manager and the About box use.
QIcon AppIcon();
// One size of it, as an image: needs no running application, so the
// installed PNGs are drawn with it at build time.
QImage DrawAppIcon(int size);
