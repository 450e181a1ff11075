#include "app/lumatrans_app.h"

int main(int argc, char** argv)
{
    CLumatransApp app(argc, argv);
    app.InitInstance();
    return 0;
}
