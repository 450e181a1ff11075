#pragma once
// Fitting a fixed-size control's text: a slightly smaller font before the
// text is cut.
#include <QFont>
#include <QString>

// font, or a smaller size of it (in steps of 5 %, down to 80 %) at which
// text is at most width pixels wide; the smallest when none is.
QFont FittingFont(const QFont& font, const QString& text, int width);
