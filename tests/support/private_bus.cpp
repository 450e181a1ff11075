#include "tests/support/private_bus.h"

#include "tests/support/ready_child.h"

#include <cstdlib>

bool CPrivateBus::Start()
{
    // The daemon writes its address once it listens.
    ReadyChild daemon = StartReadyChild([](int fd) {
        return std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                        "--print-address=" + std::to_string(fd)};
    });
    m_pid = daemon.pid;
    if (m_pid < 0)
        return false;
    m_address = daemon.line;
    setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
    return true;
}

void CPrivateBus::Stop()
{
    StopReadyChild(m_pid);
}
