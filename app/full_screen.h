#pragma once
// Full screen video: a double-click on the video area or the F key (from
// the video area or any control that has no use for it) makes the dialog
// fill the screen with nothing but the video area; Esc, another
// double-click or F brings the dialog back as it was. While full screen, Esc does not end the
// dialog. The dialog installs one of these; it lives as the dialog's child.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <vector>

class QFrame;

class CFullScreen : public QObject {
    Q_OBJECT
public:
    // Tells the engine the video area's new size in device pixels.
    using AreaResizer = std::function<void(int w, int h)>;

    // frame holds video, the native window the pictures are drawn in.
    CFullScreen(QWidget& dialog, QFrame& frame, QWidget& video, AreaResizer resizeArea);

    bool IsOn() const { return m_bOn; }
    void Enter();
    void Leave();
    void Toggle() { m_bOn ? Leave() : Enter(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Frame and video area over the whole window.
    void FillWindow();
    // The engine follows the video area's size once Qt has applied it.
    void TellAreaLater();

    // All of it the dialog's thread (Qt's GUI thread); no lock.
    QWidget& m_dialog;
    QFrame& m_frame;
    QWidget& m_video;
    AreaResizer m_resizeArea;
    bool m_bOn = false;
    bool m_bTellQueued = false;

    // What Enter changed, for Leave to put back exactly.
    QRect m_dialogRect;
    QRect m_frameRect;
    QRect m_videoRect;
    int m_frameStyle = 0;
    std::vector<QPointer<QWidget>> m_hidden;
    QPointer<QWidget> m_focus;
};
