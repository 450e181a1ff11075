#include "convert/audio_stage.h"

CAudioStage::CAudioStage(size_t capacity, Handler handler) : m_queue(capacity), m_handler(std::move(handler))
{
    m_thread = std::thread([this] { Loop(); });
}

bool CAudioStage::Put(CDecodedItem&& item)
{
    return m_queue.Put(std::move(item));
}

CRunStatus CAudioStage::Finish()
{
    // The end item waits behind the queued frames; a stage that failed
    // has aborted its queue and refuses it.
    m_queue.Put(CDecodedItem{});
    if (m_thread.joinable())
        m_thread.join();
    return m_status.load();
}

void CAudioStage::Abort()
{
    m_queue.Abort();
    if (m_thread.joinable())
        m_thread.join();
}

void CAudioStage::Loop()
{
    for (;;) {
        CDecodedItem item;
        if (!m_queue.Get(item) || item.kind == CDecodedItem::kEnd)
            return;
        if (const CRunStatus status = m_handler(item.frame.get(), item.ptsUs); Failed(status)) {
            m_status = status;
            // The encoding thread learns of it at its next hand-over.
            m_queue.Abort();
            return;
        }
    }
}
