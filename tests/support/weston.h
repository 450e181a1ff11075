#pragma once
#include <sys/types.h>

#include <string>

// A Wayland session of the test's own: weston's headless backend with
// Xwayland, in a runtime folder of its own. On this backend there is no
// seat: only keys sent to a window (XSendEvent, `xdotool key --window`)
// reach a program; XTest clicks have crashed Xwayland there. Stopped by its
// pid.
class CWeston {
public:
    CWeston() = default;
    ~CWeston() { Stop(); }
    CWeston(const CWeston&) = delete;
    CWeston& operator=(const CWeston&) = delete;

    // True once Xwayland's display is named (Xwayland itself starts when
    // the first X client connects).
    bool Start();
    void Stop();
    const std::string& RuntimeDir() const { return m_runtimeDir; }
    const std::string& Socket() const { return m_socket; }       // WAYLAND_DISPLAY
    const std::string& XDisplay() const { return m_xDisplay; }   // DISPLAY of its Xwayland
    // weston's log so far.
    std::string Log() const;

private:
    pid_t m_pid = -1;
    std::string m_runtimeDir;
    std::string m_socket;
    std::string m_xDisplay;
};
