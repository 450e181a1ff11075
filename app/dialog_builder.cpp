#include "app/dialog_builder.h"

#include "app/fit_text.h"
#include "app/status_line.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QRegularExpression>

#include <algorithm>

namespace {
constexpr int kIconPixels = 32;

QLabel* MakeLabel(QDialog& dialog, const CControlTemplate& c)
{
    auto* label = new QLabel(DialogText(c.text), &dialog);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QComboBox* MakeDropList(QDialog& dialog, const CDialogUnits& units, const CControlTemplate& c)
{
    auto* combo = new QComboBox(&dialog);
    combo->setEditable(false);
    // The template's height includes the dropped part: show as many entries
    // as fit into it.
    const int dropPixels = units.ToPixelsY(c.dlu.height() - kDropListFieldDlu);
    const int itemPixels = std::max(1, combo->fontMetrics().height() + 2);
    combo->setMaxVisibleItems(std::max(1, dropPixels / itemPixels));
    combo->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return combo;
}

QWidget* MakeControl(QDialog& dialog, const CDialogUnits& units, const CControlTemplate& c, const QIcon& icon)
{
    const QString text = DialogText(c.text);
    switch (c.kind) {
    case CControlKind::Label:
        return MakeLabel(dialog, c);
    case CControlKind::StatusLine:
        return new CStatusLine(text, &dialog);
    case CControlKind::Icon: {
        auto* label = new QLabel(&dialog);
        label->setPixmap(icon.pixmap(kIconPixels, kIconPixels));
        return label;
    }
    case CControlKind::Frame: {
        auto* frame = new QFrame(&dialog);
        frame->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
        return frame;
    }
    case CControlKind::Edit: {
        auto* edit = new QLineEdit(&dialog);
        edit->setReadOnly(true);
        return edit;
    }
    case CControlKind::DropList:
        return MakeDropList(dialog, units, c);
    case CControlKind::CheckBox:
        return new QCheckBox(text, &dialog);
    case CControlKind::Button:
    case CControlKind::DefaultButton: {
        auto* button = new QPushButton(text, &dialog);
        button->setDefault(c.kind == CControlKind::DefaultButton);
        return button;
    }
    }
    return nullptr;
}

QRect PlaceOf(const CDialogUnits& units, const CControlTemplate& c)
{
    QRect rect = units.ToPixels(c.dlu);
    if (c.kind == CControlKind::DropList)
        rect.setHeight(units.ToPixelsY(kDropListFieldDlu));
    if (c.kind == CControlKind::Icon)
        rect.setSize(QSize(kIconPixels, kIconPixels));
    return rect;
}
} // namespace

QString SpokenText(const QString& text)
{
    // "打开文件(&F)：" and "&File:" read as "打开文件" and "File".
    static const QRegularExpression marks(QStringLiteral("\\(&.\\)|&|[:：]\\s*$"));
    return QString(text).remove(marks).trimmed();
}

std::map<int, QWidget*> BuildDialog(QDialog& dialog, const CDialogTemplate& tmpl, const QIcon& icon)
{
    dialog.setFont(DialogFont());
    dialog.setWindowTitle(DialogText(tmpl.caption));
    const CDialogUnits units = DialogUnitsFor(dialog.font());
    dialog.resize(units.ToPixelsX(tmpl.dluSize.width()), units.ToPixelsY(tmpl.dluSize.height()));

    std::map<int, QWidget*> byId;
    std::vector<std::pair<QLabel*, int>> labelled; // label, id of the control it names
    QWidget* previousStop = nullptr;
    for (const CControlTemplate& c : tmpl.controls) {
        QWidget* control = MakeControl(dialog, units, c, icon);
        control->setObjectName(QString::fromLatin1(c.name));
        control->setGeometry(PlaceOf(units, c));
        control->setEnabled(!c.disabled);
        // A label with its mnemonic may need a slightly smaller font.
        if (c.kind == CControlKind::Label) {
            auto* label = static_cast<QLabel*>(control);
            label->setFont(FittingFont(dialog.font(), QString(label->text()).remove(QLatin1Char('&')),
                                       label->contentsRect().width()));
        }
        if (c.id != -1)
            byId[c.id] = control;
        // Read without the mnemonic's marks (the status line names itself).
        const QString spoken = SpokenText(DialogText(c.text));
        if (c.kind != CControlKind::StatusLine && !spoken.isEmpty())
            control->setAccessibleName(spoken);
        if (c.buddy != 0)
            labelled.emplace_back(qobject_cast<QLabel*>(control), c.buddy);
        if (control->focusPolicy() & Qt::TabFocus) {
            if (previousStop)
                QWidget::setTabOrder(previousStop, control);
            previousStop = control;
        }
    }
    // A label names its control, for screen readers too, and its mnemonic
    // moves the focus there.
    for (const auto& [label, id] : labelled) {
        const auto buddy = byId.find(id);
        if (!label || buddy == byId.end())
            continue;
        label->setBuddy(buddy->second);
        buddy->second->setAccessibleName(label->accessibleName());
    }
    return byId;
}

void ApplyTabOrder(const std::map<int, QWidget*>& controls, const std::vector<int>& order)
{
    QWidget* previous = nullptr;
    for (int id : order) {
        const auto it = controls.find(id);
        if (it == controls.end())
            continue;
        if (previous)
            QWidget::setTabOrder(previous, it->second);
        previous = it->second;
    }
}
