#pragma once
#include <sys/types.h>

#include <string>

// An Xvfb server of the test's own on a free display number; DISPLAY points
// at it while it runs. Stopped by its pid.
class CXvfb {
public:
    CXvfb() = default;
    ~CXvfb() { Stop(); }
    CXvfb(const CXvfb&) = delete;
    CXvfb& operator=(const CXvfb&) = delete;

    bool Start(int width = 1280, int height = 1024);
    void Stop();
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};
