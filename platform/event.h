#pragma once
#include <condition_variable>
#include <mutex>

// Auto-reset event: Set() leaves it signalled until exactly one waiter
// consumes the signal (or Reset() clears it). A Set() that comes before the
// Wait() is kept, so no wake-up is lost between a check and a wait.
class CEvent {
public:
    void Set();
    void Reset();
    // Waits at most timeoutMs for the signal; true when it was signalled
    // (and consumes it), false on time-out.
    bool Wait(unsigned timeoutMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_signalled = false;
};
