#pragma once
#include "platform/notify.h"

#include <condition_variable>
#include <mutex>
#include <vector>

// Records the messages an engine posts, for tests.
class CNotifyRecorder {
public:
    CNotifyRecorder();
    NotifyHandle Handle() const { return m_target; }
    // Waits until message was posted at least count times; false on time-out.
    bool WaitFor(unsigned message, int count, int timeoutMs);
    int Count(unsigned message);
    // The numbers posted with each message of this kind, in order.
    std::vector<uintptr_t> Params(unsigned message);

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<unsigned> m_messages;
    std::vector<uintptr_t> m_params;
    NotifyHandle m_target;
};
