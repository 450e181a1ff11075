// Which platform Qt and SDL are sent to, from what the session offers and
// what the user chose: X11 wherever an X display answers, the user's choice
// left alone, and SDL's video kept idle where there is no X display.
#include "platform/session_platform.h"
#include "tests/support/display_main.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// After gtest's headers: Xlib's macros (None, Bool) would clash with them.
#include <X11/Xlib.h>

namespace {
enum class CX { Answers, Dead, Unset };

struct PlatformCase {
    const char* name;
    CX display;
    bool wayland;
    const char* qtSet;  // QT_QPA_PLATFORM as the user set it, or null
    bool platformArg;   // -platform wayland on the command line
    const char* sdlSet; // SDL_VIDEODRIVER as the user set it, or null
    CSessionPlatform expected;
    const char* qtAfter;  // null: unset
    const char* sdlAfter; // null: unset
};

const PlatformCase kCases[] = {
    {"wayland_with_xwayland", CX::Answers, true, nullptr, false, nullptr, CSessionPlatform::X11, "xcb", "x11"},
    {"x11_only", CX::Answers, false, nullptr, false, nullptr, CSessionPlatform::X11, "xcb", "x11"},
    {"wayland_without_x", CX::Unset, true, nullptr, false, nullptr, CSessionPlatform::NoX11, nullptr, "dummy"},
    {"wayland_with_a_dead_x", CX::Dead, true, nullptr, false, nullptr, CSessionPlatform::NoX11, nullptr, "dummy"},
    {"user_chose_wayland", CX::Answers, true, "wayland", false, nullptr, CSessionPlatform::UserChosen, "wayland", "x11"},
    {"platform_argument", CX::Answers, true, nullptr, true, nullptr, CSessionPlatform::UserChosen, nullptr, "x11"},
    {"user_chose_sdl", CX::Answers, true, nullptr, false, "offscreen", CSessionPlatform::X11, "xcb", "offscreen"},
};

void SetOrUnset(const char* name, const char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

class SessionPlatform : public ::testing::TestWithParam<PlatformCase> {
protected:
    void SetUp() override { m_display = Env("DISPLAY"); }
    // The next case and the other tests see the display of the test's Xvfb.
    void TearDown() override
    {
        setenv("DISPLAY", m_display.c_str(), 1);
        for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SDL_VIDEODRIVER"})
            unsetenv(name);
    }
    std::string m_display;
};
} // namespace

TEST_P(SessionPlatform, ChoosesX11WhereItAnswersAndLeavesTheUsersChoice)
{
    const PlatformCase& c = GetParam();
    if (c.display == CX::Dead)
        setenv("DISPLAY", ":4093", 1); // nothing listens there
    else if (c.display == CX::Unset)
        unsetenv("DISPLAY");
    SetOrUnset("WAYLAND_DISPLAY", c.wayland ? "wayland-lumatrans-test" : nullptr);
    SetOrUnset("QT_QPA_PLATFORM", c.qtSet);
    SetOrUnset("SDL_VIDEODRIVER", c.sdlSet);
    std::vector<std::string> words{"lumatrans"};
    if (c.platformArg)
        words.insert(words.end(), {"-platform", "wayland"});
    words.emplace_back("clip.mp4");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    EXPECT_EQ(ChooseSessionPlatform(static_cast<int>(words.size()), argv.data()), c.expected);
    EXPECT_EQ(Env("QT_QPA_PLATFORM"), c.qtAfter ? c.qtAfter : "(unset)");
    EXPECT_EQ(Env("SDL_VIDEODRIVER"), c.sdlAfter ? c.sdlAfter : "(unset)");
}

// An X error (here: asking about a window that does not exist) is reported
// and the program goes on; Xlib's own handler would end it.
TEST(X11ErrorReporter, ReportsAndGoesOn)
{
    InstallX11ErrorReporter();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const unsigned before = X11ErrorsReported();
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, 0x7fffff0, &attributes);
    XSync(display, False);
    EXPECT_EQ(X11ErrorsReported(), before + 1);
    XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Table, SessionPlatform, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PlatformCase>& info) { return info.param.name; });

LUMATRANS_DISPLAY_TEST_MAIN()
