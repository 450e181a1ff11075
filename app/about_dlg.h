#pragma once
#include <QDialog>

// The About box (template 100): icon, name and version, rights line, OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
