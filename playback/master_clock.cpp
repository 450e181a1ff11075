#include "playback/master_clock.h"

#include <algorithm>

void CMasterClock::Start(int64_t startUs, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_anchorUs = startUs;
    m_anchorTime = now;
    m_limitUs = INT64_MAX;
    m_lastReadUs = INT64_MIN;
}

void CMasterClock::AudioHanded(int64_t endUs, int64_t bufferedUs, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_anchorUs = endUs - bufferedUs;
    m_anchorTime = now;
    m_limitUs = endUs;
}

void CMasterClock::AudioEnded(Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_anchorUs = NowLocked(now);
    m_anchorTime = now;
    m_limitUs = INT64_MAX;
}

int64_t CMasterClock::NowUs(Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastReadUs = std::max(m_lastReadUs, NowLocked(now));
    return m_lastReadUs;
}

int64_t CMasterClock::NowLocked(Clock::time_point now) const
{
    const int64_t elapsed =
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(now - m_anchorTime).count());
    return std::min(m_anchorUs + elapsed, m_limitUs);
}

int64_t PictureWaitUs(int64_t ptsUs, int64_t clockUs)
{
    return std::max<int64_t>(0, ptsUs - clockUs);
}
