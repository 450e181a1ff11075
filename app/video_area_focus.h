#pragma once
// The video area as a keyboard stop: Tab reaches it, screen readers name
// it, and its frame shows the focus (SDL draws the inside, Qt cannot mark
// it there). Lives as the frame's child.
#include <QObject>
#include <QPalette>

class QFrame;
class QWidget;

class CVideoAreaFocus : public QObject {
    Q_OBJECT
public:
    CVideoAreaFocus(QFrame& frame, QWidget& video);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // GUI thread.
    QFrame& m_frame;
    QPalette m_framePalette; // as it was before the focus mark
};
