#pragma once
#include <sys/types.h>

#include <string>

// A D-Bus session bus daemon of the test's own; DBUS_SESSION_BUS_ADDRESS
// points at it while it runs. Stopped by its pid.
class CPrivateBus {
public:
    CPrivateBus() = default;
    ~CPrivateBus() { Stop(); }
    CPrivateBus(const CPrivateBus&) = delete;
    CPrivateBus& operator=(const CPrivateBus&) = delete;

    bool Start();
    void Stop();
    const std::string& Address() const { return m_address; }

private:
    pid_t m_pid = -1;
    std::string m_address;
};
