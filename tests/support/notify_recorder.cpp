#include "tests/support/notify_recorder.h"

#include <algorithm>
#include <chrono>

CNotifyRecorder::CNotifyRecorder()
    : m_target(std::make_shared<CNotifyTarget>([this](unsigned message, uintptr_t param) {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_messages.push_back(message);
          m_params.push_back(param);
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

std::vector<uintptr_t> CNotifyRecorder::Params(unsigned message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<uintptr_t> params;
    for (size_t i = 0; i < m_messages.size(); ++i)
        if (m_messages[i] == message)
            params.push_back(m_params[i]);
    return params;
}
