#include "app/command_line.h"
#include "app/lumatrans_app.h"
#include "platform/session_platform.h"

int main(int argc, char** argv)
{
    // --help, --version, mistakes and a missing display end here, before
    // Qt would need a display.
    CCommandLine commandLine(argc, argv);
    if (commandLine.Outcome() != CCommandLineOutcome::Run)
        return commandLine.Finish();
    ChooseSessionPlatform(commandLine.QtArgc(), commandLine.QtArgv());
    CLumatransApp app(commandLine.QtArgc(), commandLine.QtArgv());
    app.InitInstance();
    return 0;
}
