#include "app/dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>

namespace {
// a * b / c rounded to the nearest integer, as dialog-unit mapping rounds.
int MulDiv(int a, int b, int c)
{
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}
} // namespace

int CDialogUnits::ToPixelsX(int dluX) const
{
    return MulDiv(dluX, baseX, 4);
}

int CDialogUnits::ToPixelsY(int dluY) const
{
    return MulDiv(dluY, baseY, 8);
}

QRect CDialogUnits::ToPixels(const QRect& dlu) const
{
    return QRect(ToPixelsX(dlu.x()), ToPixelsY(dlu.y()), ToPixelsX(dlu.width()), ToPixelsY(dlu.height()));
}

CDialogUnits DialogUnitsFor(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The average over both alphabets, rounded half up.
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return CDialogUnits{(width / 26 + 1) / 2, metrics.height()};
}

QFont DialogFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    return font;
}
