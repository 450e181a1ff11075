#include "app/lumatrans_app.h"
#include "platform/session_platform.h"

int main(int argc, char** argv)
{
    ChooseSessionPlatform(argc, argv);
    CLumatransApp app(argc, argv);
    app.InitInstance();
    return 0;
}
