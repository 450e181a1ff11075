#include "tests/support/display_main.h"

#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>

namespace {
// Mesa loads its software GL driver per context and unloads it afterwards;
// what the driver keeps for good then shows up as leaks of an unknown
// module. Keeping it loaded lets the leak checker name (and skip) it.
void PinSoftwareGlDriver()
{
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"})
        if (dlopen(path, RTLD_NOW | RTLD_GLOBAL))
            return;
}
} // namespace

int RunDisplayTests(int argc, char** argv)
{
    PinSoftwareGlDriver();
    testing::InitGoogleTest(&argc, argv);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    CXvfb xvfb;
    if (!xvfb.Start()) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    xvfb.Stop();
    return result;
}
