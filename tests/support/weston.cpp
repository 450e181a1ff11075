#include "tests/support/weston.h"

#include "tests/support/ready_child.h"

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {
const char* const kListening = "xserver listening on display ";
} // namespace

bool CWeston::Start()
{
    char dir[] = "/tmp/lumatrans-wayland-XXXXXX"; // mode 700, as Wayland wants
    if (!mkdtemp(dir))
        return false;
    m_runtimeDir = dir;
    m_socket = "lumatrans-wl-" + std::to_string(getpid());
    setenv("XDG_RUNTIME_DIR", m_runtimeDir.c_str(), 1);
    m_pid = StartLoggedChild({"weston", "--backend=headless-backend.so", "--socket=" + m_socket, "--xwayland",
                              "--idle-time=0"},
                             m_runtimeDir + "/weston.log");
    if (m_pid < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string log = Log();
        const size_t at = log.find(kListening);
        if (at != std::string::npos) {
            std::istringstream rest(log.substr(at + std::strlen(kListening)));
            rest >> m_xDisplay;
            return !m_xDisplay.empty();
        }
        // Only a bound on start-up: the log is looked at again at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void CWeston::Stop()
{
    StopReadyChild(m_pid);
    if (!m_runtimeDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_runtimeDir, ignored);
        m_runtimeDir.clear();
    }
}

std::string CWeston::Log() const
{
    std::ifstream in(m_runtimeDir + "/weston.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
