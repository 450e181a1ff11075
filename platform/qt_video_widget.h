#pragma once
// The Qt side of the video area: a native child widget that SDL adopts,
// made inside the dialog's frame control.
#include "platform/native_window.h"

#include <QPointer>
#include <QWidget>

// A widget with an X window of its own that Qt never paints: SDL draws into
// it from the display thread.
class CQtVideoWidget : public QWidget {
    Q_OBJECT
public:
    explicit CQtVideoWidget(QWidget* parent);
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// Hosts the video child in a frame; rectangles are relative to the frame's
// contents (inside its border).
class CQtVideoParent : public CNativeParent {
public:
    explicit CQtVideoParent(QWidget* frame) : m_frame(frame) {}
    std::unique_ptr<CNativeWindow> CreateChild(const WindowRect& rect) override;

private:
    QPointer<QWidget> m_frame;
};
