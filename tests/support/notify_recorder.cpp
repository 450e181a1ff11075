#include "tests/support/notify_recorder.h"

#include <algorithm>
#include <chrono>

CNotifyRecorder::CNotifyRecorder()
    : m_target(std::make_shared<CNotifyTarget>([this](unsigned message) {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_messages.push_back(message);
          m_cond.notify_all();
      }))
{
}

int CNotifyRecorder::Count(unsigned message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count(m_messages.begin(), m_messages.end(), message));
}

bool CNotifyRecorder::WaitFor(unsigned message, int count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::count(m_messages.begin(), m_messages.end(), message) >= count;
    });
}
