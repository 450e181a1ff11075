// Makes the README's picture of the dialog: on an Xvfb of its own, opens a
// clip, plays it and saves the dialog's part of the screen as PNG once a
// second of pictures has been shown. Usage: lumatrans_screenshot CLIP OUT.png
#include "app/lumatrans_app.h"
#include "app/lumatrans_dlg.h"
#include "tests/support/ui_helpers.h"
#include "tests/support/xvfb.h"

#include <QImage>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
// The screen's pixels in rect, read from the X server: the dialog's widgets
// and the video area SDL draws into alike.
QImage GrabScreen(const QRect& rect)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    QImage image;
    XImage* xi = XGetImage(display, DefaultRootWindow(display), rect.x(), rect.y(), rect.width(), rect.height(),
                           AllPlanes, ZPixmap);
    if (xi && xi->bits_per_pixel == 32) {
        image = QImage(rect.size(), QImage::Format_RGB32);
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x)
                image.setPixel(x, y, static_cast<QRgb>(XGetPixel(xi, x, y)) | 0xff000000u);
    }
    if (xi)
        XDestroyImage(xi);
    XCloseDisplay(display);
    return image;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CLIP OUT.png\n", argv[0]);
        return 2;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    CXvfb xvfb;
    if (!xvfb.Start()) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 1;
    {
        int qtArgc = 1;
        CLumatransApp app(qtArgc, argv);
        auto dlg = std::make_unique<CLumatransDlg>();
        dlg->move(0, 0);
        dlg->show();
        if (!dlg->OpenFile(QString::fromLocal8Bit(argv[1]))) {
            std::fprintf(stderr, "could not open %s\n", argv[1]);
        } else {
            dlg->OnStart();
            // A second of pictures: well into the clip, past the first one.
            if (!WaitUntil([&] { return dlg->m_engine.PresentedPictures() >= 25; }, 30000)) {
                std::fprintf(stderr, "the clip did not play\n");
            } else {
                const QImage shot = GrabScreen(dlg->frameGeometry());
                if (!shot.isNull() && shot.save(QString::fromLocal8Bit(argv[2]), "PNG"))
                    result = 0;
                else
                    std::fprintf(stderr, "could not save %s\n", argv[2]);
            }
            dlg->OnStop();
        }
        dlg.reset();
    }
    xvfb.Stop();
    return result;
}
