#include "tests/support/private_bus.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

bool CPrivateBus::Start()
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const std::string printAddress = "--print-address=" + std::to_string(fds[1]);
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        // The daemon must not outlive a test that crashed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", printAddress.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        return false;
    }
    // The daemon writes its address once it listens.
    std::string address;
    pollfd pfd{fds[0], POLLIN, 0};
    char c;
    while (poll(&pfd, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        address += c;
    close(fds[0]);
    if (address.empty()) {
        Stop();
        return false;
    }
    m_address = address;
    setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
    return true;
}

void CPrivateBus::Stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}
