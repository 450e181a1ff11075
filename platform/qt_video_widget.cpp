#include "platform/qt_video_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>

namespace {
// Moving pictures, for screen readers (a plain widget is a filler to them).
QAccessibleInterface* VideoWidgetAccessible(const QString& key, QObject* object)
{
    if (key == QLatin1String("CQtVideoWidget"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Animation);
    return nullptr;
}

// Owns the video child for the engine: the widget goes with the engine's
// video area, after SDL has let go of it.
class CQtVideoWindow : public CNativeWindow {
public:
    explicit CQtVideoWindow(CQtVideoWidget* widget) : m_widget(widget), m_handle(widget->winId()) {}
    // SDL has let go of the window by now; the frame may have taken the
    // widget with it already.
    ~CQtVideoWindow() override
    {
        if (m_widget)
            m_widget->deleteLater();
    }
    CQtVideoWindow(const CQtVideoWindow&) = delete;
    CQtVideoWindow& operator=(const CQtVideoWindow&) = delete;
    uintptr_t NativeHandle() const override { return m_handle; }

private:
    QPointer<CQtVideoWidget> m_widget;
    uintptr_t m_handle;
};
} // namespace

CQtVideoWidget::CQtVideoWidget(QWidget* parent) : QWidget(parent)
{
    // Without these Qt paints over SDL's pictures or warns on every paint.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

std::unique_ptr<CNativeWindow> CQtVideoParent::CreateChild(const WindowRect& rect)
{
    if (!m_frame || rect.w <= 0 || rect.h <= 0)
        return nullptr;
    // Before the widget exists: Qt keeps the first interface it made.
    static const bool installed = (QAccessible::installFactory(VideoWidgetAccessible), true);
    Q_UNUSED(installed);
    auto* widget = new CQtVideoWidget(m_frame);
    QPoint origin(0, 0);
    if (auto* frame = qobject_cast<QFrame*>(m_frame.data()))
        origin = frame->contentsRect().topLeft();
    widget->setGeometry(origin.x() + rect.x, origin.y() + rect.y, rect.w, rect.h);
    widget->show();
    auto window = std::make_unique<CQtVideoWindow>(widget);
    if (!window->NativeHandle())
        return nullptr;
    return window;
}
