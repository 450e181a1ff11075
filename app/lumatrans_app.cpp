#include "app/lumatrans_app.h"

#include "app/lumatrans_dlg.h"
#include "platform/session_platform.h"

#include <QTimer>
#include <QUrl>

CLumatransApp::CLumatransApp(int& argc, char** argv) : QApplication(argc, argv)
{
    // The settings branch is named but nothing is ever stored in it.
    setOrganizationName(QString::fromUtf8("应用程序向导生成的本地应用程序"));
    setApplicationName(QStringLiteral("Lumatrans"));
    // After Qt's own handler, which hides X errors; Xlib's default would
    // end the program on the first one (SDL's connection included).
    InstallX11ErrorReporter();
}

QString CLumatransApp::StartupFile(const QStringList& arguments)
{
    // Qt has taken its own options out already; the first one left is the
    // file.
    if (arguments.size() < 2 || arguments.at(1).isEmpty())
        return {};
    const QString arg = arguments.at(1);
    if (arg.startsWith(QLatin1String("file://"))) {
        const QUrl url(arg);
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    return arg;
}

void CLumatransApp::OpenStartupFile(CLumatransDlg& dlg, const QStringList& arguments)
{
    const QString file = StartupFile(arguments);
    if (file.isEmpty())
        return;
    // Once the dialog runs, through the same path as Open.
    QTimer::singleShot(0, &dlg, [&dlg, file] { dlg.OpenFile(file); });
}

bool CLumatransApp::InitInstance()
{
    // Destroying the dialog destroys the engine, which stops whatever still
    // runs and shuts SDL down before the widgets go.
    CLumatransDlg dlg;
    OpenStartupFile(dlg, arguments());
    dlg.exec();
    return false;
}
