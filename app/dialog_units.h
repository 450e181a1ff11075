#pragma once
// Dialog units: positions and sizes relative to the dialog font, so that the
// layout follows the font the way dialog templates do. One horizontal unit
// is a quarter of the font's average character width, one vertical unit an
// eighth of its character height.
#include <QFont>
#include <QRect>

struct CDialogUnits {
    int baseX = 0; // average character width in pixels
    int baseY = 0; // character height in pixels

    int ToPixelsX(int dluX) const;
    int ToPixelsY(int dluY) const;
    QRect ToPixels(const QRect& dlu) const;
};

// The base units of font, measured the way the Windows dialog manager does.
CDialogUnits DialogUnitsFor(const QFont& font);

// The font of both dialogs: the system's sans-serif at 9 points.
QFont DialogFont();
