#include "convert/frame_queue.h"

bool CFrameQueue::Put(CDecodedItem&& item)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_bAborted || m_items.size() < m_capacity; });
    if (m_bAborted)
        return false;
    m_items.push_back(std::move(item));
    lock.unlock();
    m_cond.notify_all();
    return true;
}

bool CFrameQueue::Get(CDecodedItem& item)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_bAborted || !m_items.empty(); });
    if (m_bAborted)
        return false;
    item = std::move(m_items.front());
    m_items.pop_front();
    lock.unlock();
    m_cond.notify_all();
    return true;
}

void CFrameQueue::Abort()
{
    std::deque<CDecodedItem> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bAborted = true;
        dropped.swap(m_items);
    }
    m_cond.notify_all();
}
