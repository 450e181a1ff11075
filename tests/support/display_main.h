#pragma once
// Test executables that need a display use the main of display_main.cpp
// through LUMATRANS_DISPLAY_TEST_MAIN: it starts an Xvfb of their own before
// the tests and stops it after them. Audio goes to SDL's dummy driver unless
// a test chooses another.
#define LUMATRANS_DISPLAY_TEST_MAIN()                                                                           \
    int main(int argc, char** argv) { return RunDisplayTests(argc, argv); }

int RunDisplayTests(int argc, char** argv);
