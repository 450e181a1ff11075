#include "tests/support/xvfb.h"

#include "tests/support/ready_child.h"

#include <cstdlib>

bool CXvfb::Start(int width, int height)
{
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Xvfb picks a free display and writes its number to the fd.
    ReadyChild server = StartReadyChild([&screen](int fd) {
        return std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fd), "-screen", "0", screen,
                                        "-nolisten", "tcp", "-noreset"};
    });
    m_pid = server.pid;
    if (m_pid < 0)
        return false;
    m_display = ":" + server.line;
    setenv("DISPLAY", m_display.c_str(), 1);
    return true;
}

void CXvfb::Stop()
{
    StopReadyChild(m_pid);
}
