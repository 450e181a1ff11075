#pragma once
// One focus mark: styles such as Fusion draw the default push button with
// the same highlighted edge as the focused control, so two controls look
// focused whenever the focus is on a list or a box. This style, set on a
// dialog's push buttons, draws the default button's edge only while it has
// the focus itself.
#include <QProxyStyle>

class CFocusStyle : public QProxyStyle {
    Q_OBJECT
public:
    // On top of the application's style.
    CFocusStyle() = default;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};
