#pragma once
#include <QApplication>

// The application object: runs the main dialog modally; the program ends
// when the dialog closes.
class CLumatransApp : public QApplication {
    Q_OBJECT
public:
    CLumatransApp(int& argc, char** argv);
    // Runs the dialog; always false (no event loop of the application's own
    // follows).
    bool InitInstance();
};
