#include "app/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QImage DrawAppIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;

    // Film strip: a dark rounded body with sprocket holes along both edges.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x26, 0x32, 0x38));
    p.drawRoundedRect(QRectF(0.04 * s, 0.12 * s, 0.92 * s, 0.76 * s), 0.1 * s, 0.1 * s);
    p.setBrush(QColor(0xec, 0xef, 0xf1));
    const qreal hole = 0.08 * s;
    for (int i = 0; i < 5; ++i) {
        const qreal x = 0.1 * s + i * 0.18 * s;
        p.drawRect(QRectF(x, 0.16 * s, hole, hole * 0.8));
        p.drawRect(QRectF(x, 0.78 * s, hole, hole * 0.8));
    }

    // Picture area with a play triangle.
    p.setBrush(QColor(0x1e, 0x88, 0xe5));
    p.drawRect(QRectF(0.1 * s, 0.28 * s, 0.8 * s, 0.44 * s));
    QPainterPath play;
    play.moveTo(0.4 * s, 0.34 * s);
    play.lineTo(0.66 * s, 0.5 * s);
    play.lineTo(0.4 * s, 0.66 * s);
    play.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(play);
    p.end();
    return image;
}

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
    return icon;
}
