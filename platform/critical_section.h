#pragma once
#include <mutex>

// A lock guarding one small piece of state (a run flag, a queue's links).
// Lockable, so std::lock_guard works with it.
class CCriticalSection {
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};
