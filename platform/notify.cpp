#include "platform/notify.h"

void CNotifyTarget::Post(unsigned message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sink)
        m_sink(message);
}

void CNotifyTarget::Detach()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sink = nullptr;
}

void PostMessage(const NotifyHandle& target, unsigned message)
{
    if (target)
        target->Post(message);
}
