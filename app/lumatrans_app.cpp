#include "app/lumatrans_app.h"

#include "app/lumatrans_dlg.h"

CLumatransApp::CLumatransApp(int& argc, char** argv) : QApplication(argc, argv)
{
    // The settings branch is named but nothing is ever stored in it.
    setOrganizationName(QString::fromUtf8("应用程序向导生成的本地应用程序"));
    setApplicationName(QStringLiteral("Lumatrans"));
}

bool CLumatransApp::InitInstance()
{
    // Destroying the dialog destroys the engine, which stops whatever still
    // runs and shuts SDL down before the widgets go.
    CLumatransDlg dlg;
    dlg.exec();
    return false;
}
