#include "app/status_line.h"

#include "app/fit_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>

namespace {
// A status bar whose text is the whole line (not the part shown), with the
// text interface that text-changed events need.
class CStatusLineAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CStatusLineAccessible(CStatusLine* line) : QAccessibleWidget(line, QAccessible::StatusBar) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? Line() : QAccessibleWidget::text(t);
    }

    // Read-only text without a cursor or selections.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return Line().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Line().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    QString Line() const { return static_cast<const CStatusLine*>(widget())->FullText(); }
};

QAccessibleInterface* StatusLineAccessible(const QString& key, QObject* object)
{
    if (key == QLatin1String("CStatusLine"))
        return new CStatusLineAccessible(static_cast<CStatusLine*>(object));
    return nullptr;
}
} // namespace

CStatusLine::CStatusLine(const QString& text, QWidget* parent) : QLabel(parent), m_strFull(text)
{
    static const bool installed = (QAccessible::installFactory(StatusLineAccessible), true);
    Q_UNUSED(installed);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // After m_strFull exists: the accessible text is read from it.
    setText(text);
}

void CStatusLine::ShowText(const QString& text)
{
    const QString before = m_strFull;
    m_strFull = text;
    // A long line gets a slightly smaller font first; what still does not
    // fit is cut with an ellipsis.
    const int width = contentsRect().width();
    const QFont f = FittingFont(parentWidget() ? parentWidget()->font() : font(), text, width);
    setFont(f);
    const QString shown = QFontMetrics(f).elidedText(text, Qt::ElideRight, width);
    setText(shown);
    setToolTip(shown == text ? QString() : text);
    // setText has told of the new name; the change is told even while the
    // focus is elsewhere.
    if (text == before || !QAccessible::isActive())
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent said(this, text);
    QAccessible::updateAccessibility(&said);
#else
    QAccessibleTextUpdateEvent changed(this, 0, before, text);
    QAccessible::updateAccessibility(&changed);
#endif
}
