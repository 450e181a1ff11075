/*
 * Computes the playing position as an anchor plus the time elapsed since it was set, capped by a
 * limit. Starts, seeks and audio reports move the anchor and the limit, and NowUs keeps the result
 * from falling below its last reading. Reports whose seek number differs from m_serial change
 * nothing.
 */
#include "playback/master_clock.h"

#include <algorithm>

void CMasterClock::Start(int64_t startUs, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_anchorUs = startUs;
    m_anchorTime = now;
    m_limitUs = INT64_MAX;
    m_lastReadUs = INT64_MIN;
    m_serial = 0;
    m_bPaused = false;
}

void CMasterClock::Restart(int64_t targetUs, uint32_t serial, bool holdForAudio, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_anchorUs = targetUs;
    // While paused this is the moment of the pause, so resuming shifts the anchor by the whole
    // pause and no paused time is counted.
    m_anchorTime = ClockTime(now);
    m_limitUs = holdForAudio ? targetUs : INT64_MAX;
    // Forgets the last reading, or a seek backwards would leave NowUs stuck at the old position.
    m_lastReadUs = INT64_MIN;
    m_serial = serial;
}

uint32_t CMasterClock::Serial()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serial;
}

void CMasterClock::AudioHanded(int64_t endUs, int64_t bufferedUs, Clock::time_point now)
{
    AudioHanded(endUs, bufferedUs, Serial(), now);
}

void CMasterClock::AudioHanded(int64_t endUs, int64_t bufferedUs, uint32_t serial, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (serial != m_serial)
        return;
    // With endUs 5000000 and bufferedUs 200000 the clock stands at 4800000 and may run 200 ms
    // before the limit holds it.
    m_anchorUs = endUs - bufferedUs;
    m_anchorTime = ClockTime(now);
    m_limitUs = endUs;
}

void CMasterClock::AudioEnded(Clock::time_point now)
{
    AudioEnded(Serial(), now);
}

void CMasterClock::AudioEnded(uint32_t serial, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (serial != m_serial)
        return;
    // Read first, because NowLocked depends on the anchor time and limit replaced below.
    m_anchorUs = NowLocked(now);
    m_anchorTime = ClockTime(now);
    m_limitUs = INT64_MAX;
}

void CMasterClock::Pause(bool paused, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (paused == m_bPaused)
        return;
    if (paused) {
        m_pausedAt = now;
    } else {
        // The time spent paused does not count: the anchor moves on by it.
        m_anchorTime += std::max(Clock::duration::zero(), now - m_pausedAt);
    }
    m_bPaused = paused;
}

int64_t CMasterClock::NowUs(Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastReadUs = std::max(m_lastReadUs, NowLocked(now));
    return m_lastReadUs;
}

CMasterClock::Clock::time_point CMasterClock::ClockTime(Clock::time_point now) const
{
    return m_bPaused ? m_pausedAt : now;
}

int64_t CMasterClock::NowLocked(Clock::time_point now) const
{
    // A now earlier than the anchor counts as no time elapsed.
    const int64_t elapsed = std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::microseconds>(ClockTime(now) - m_anchorTime).count());
    return std::min(m_anchorUs + elapsed, m_limitUs);
}

int64_t PictureWaitUs(int64_t ptsUs, int64_t clockUs)
{
    return std::max<int64_t>(0, ptsUs - clockUs);
}
