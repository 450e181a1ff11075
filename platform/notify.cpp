#include "platform/notify.h"

void CNotifyTarget::Post(unsigned message, uintptr_t param)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sink)
        m_sink(message, param);
}

void CNotifyTarget::Detach()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sink = nullptr;
}

void PostMessage(const NotifyHandle& target, unsigned message, uintptr_t param)
{
    if (target)
        target->Post(message, param);
}
