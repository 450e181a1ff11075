#include "app/video_area_focus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QWidget>

CVideoAreaFocus::CVideoAreaFocus(QFrame& frame, QWidget& video) : QObject(&frame), m_frame(frame)
{
    video.setFocusPolicy(Qt::StrongFocus);
    video.setAccessibleName(QCoreApplication::translate("CVideoAreaFocus", "视频预览"));
    video.installEventFilter(this);
}

bool CVideoAreaFocus::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusIn) {
        // The sunken edge in the highlight colour: the one focus mark.
        m_framePalette = m_frame.palette();
        QPalette marked = m_framePalette;
        const QColor highlight = marked.color(QPalette::Highlight);
        for (QPalette::ColorRole role : {QPalette::Dark, QPalette::Shadow, QPalette::Light, QPalette::Midlight})
            marked.setColor(role, highlight);
        m_frame.setPalette(marked);
    } else if (e->type() == QEvent::FocusOut) {
        m_frame.setPalette(m_framePalette);
    }
    return QObject::eventFilter(watched, e);
}
