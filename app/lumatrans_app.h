#pragma once
#include "app/app_translation.h"

#include <QApplication>
#include <QString>
#include <QStringList>

class CLumatransDlg;

// The application object: runs the main dialog modally; the program ends
// when the dialog closes.
class CLumatransApp : public QApplication {
    Q_OBJECT
public:
    CLumatransApp(int& argc, char** argv);
    // Runs the dialog; always false (no event loop of the application's own
    // follows).
    bool InitInstance();
    // The file named on the command line (`lumatrans FILE`, a local path or
    // a file:// URL as launchers give it), or "".
    static QString StartupFile(const QStringList& arguments);
    // Opens that file in dlg once the dialog's loop runs.
    static void OpenStartupFile(CLumatransDlg& dlg, const QStringList& arguments);

private:
    // The language of the system's locale (LC_ALL, LC_MESSAGES, LANG), in
    // place before the dialog is made. GUI thread.
    CAppTranslation m_translation{QLocale::system()};
};
