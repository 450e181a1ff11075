#include "app/fit_text.h"

#include <QFontMetrics>

namespace {
// A text never gets smaller than this share of its control's font.
constexpr qreal kSmallestShare = 0.8;
} // namespace

QFont FittingFont(const QFont& font, const QString& text, int width)
{
    QFont f = font;
    for (qreal scale = 1.0; scale >= kSmallestShare - 1e-9; scale -= 0.05) {
        f.setPointSizeF(font.pointSizeF() * scale);
        if (QFontMetrics(f).horizontalAdvance(text) <= width)
            break;
    }
    return f;
}
