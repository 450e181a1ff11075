#include "app/full_screen.h"
#include "platform/qt_x11_flush.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

CFullScreen::CFullScreen(QWidget& dialog, QFrame& frame, QWidget& video, AreaResizer resizeArea)
    : QObject(&dialog), m_dialog(dialog), m_frame(frame), m_video(video), m_resizeArea(std::move(resizeArea))
{
    setObjectName(QStringLiteral("FullScreen"));
    m_dialog.installEventFilter(this);
    m_video.installEventFilter(this);
}

void CFullScreen::Enter()
{
    if (m_bOn)
        return;
    m_dialogRect = m_dialog.geometry();
    m_frameRect = m_frame.geometry();
    m_videoRect = m_video.geometry();
    m_frameStyle = m_frame.frameStyle();
    m_focus = QApplication::focusWidget();
    m_hidden.clear();
    for (QObject* child : m_dialog.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget != &m_frame && !widget->isWindow() && widget->isVisibleTo(&m_dialog)) {
            widget->hide();
            m_hidden.emplace_back(widget);
        }
    }
    m_bOn = true;
    m_frame.setFrameStyle(QFrame::NoFrame);
    m_dialog.showFullScreen();
    // Without a window manager nobody else gives the window the screen.
    if (const QScreen* screen = m_dialog.screen(); screen && m_dialog.geometry() != screen->geometry())
        m_dialog.setGeometry(screen->geometry());
    FillWindow();
    m_video.setFocus(Qt::OtherFocusReason);
}

void CFullScreen::Leave()
{
    if (!m_bOn)
        return;
    m_bOn = false;
    m_dialog.showNormal();
    m_dialog.setGeometry(m_dialogRect);
    m_frame.setFrameStyle(m_frameStyle);
    m_frame.setGeometry(m_frameRect);
    m_video.setGeometry(m_videoRect);
    for (const QPointer<QWidget>& widget : m_hidden)
        if (widget)
            widget->show();
    m_hidden.clear();
    if (m_focus)
        m_focus->setFocus(Qt::OtherFocusReason);
    TellAreaLater();
}

void CFullScreen::FillWindow()
{
    m_frame.setGeometry(m_dialog.rect());
    m_video.setGeometry(m_frame.contentsRect());
    TellAreaLater();
}

void CFullScreen::TellAreaLater()
{
    // Queued, so that several switches in a row are told once, at the size
    // the area has by then. SDL learns the size from the X server: what Qt
    // queued for it goes out first.
    if (m_bTellQueued)
        return;
    m_bTellQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_bTellQueued = false;
        FlushWindowSystem();
        const qreal ratio = m_video.devicePixelRatioF();
        m_resizeArea(qRound(m_video.width() * ratio), qRound(m_video.height() * ratio));
    });
}

bool CFullScreen::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonDblClick:
        if (watched == &m_video && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            Toggle();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(e);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // Esc brings the dialog back instead of ending it.
        if (m_bOn && key->key() == Qt::Key_Escape) {
            Leave();
            return true;
        }
        // F reaches the dialog from the video area and from any control
        // that has no use for it.
        if (plain && key->key() == Qt::Key_F && !key->isAutoRepeat()) {
            Toggle();
            return true;
        }
        break;
    }
    case QEvent::Resize:
        // A window manager may size the full screen window after the
        // switch: the video area follows.
        if (m_bOn && watched == &m_dialog)
            FillWindow();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, e);
}
