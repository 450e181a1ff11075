#pragma once
// The dialog's bottom line: one centred line that says what happened. On
// screen a long text gets a smaller font and is then cut; screen readers get
// the whole text, as a status bar whose changes are announced.
#include <QLabel>
#include <QString>

class CStatusLine : public QLabel {
    Q_OBJECT
public:
    CStatusLine(const QString& text, QWidget* parent);

    // Shows text in one line; the whole text is the tool tip when cut, the
    // accessible name always. A change is announced to screen readers.
    void ShowText(const QString& text);
    // The whole text last shown.
    QString FullText() const { return m_strFull; }

private:
    // GUI thread.
    QString m_strFull;
};
