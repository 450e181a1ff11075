#include "engine/presentation_log.h"

void CPresentationLog::Enable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_enabled = true;
    m_entries.clear();
}

void CPresentationLog::Note(int64_t ptsUs)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_enabled)
        m_entries.push_back(Entry{now, ptsUs});
}

std::vector<CPresentationLog::Entry> CPresentationLog::Entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}
