#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

// When and which pictures went up in play mode, for anyone who wants to
// measure the pacing from outside (tests, tools). Off by default: a long run
// keeps nothing. Written by the video thread, read by whoever enabled it;
// all under its own lock.
class CPresentationLog {
public:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Clock::time_point at; // just after the picture was presented
        int64_t ptsUs;        // its timestamp on the input's own timeline
    };

    // Starts recording (dropping what was recorded before).
    void Enable();
    void Note(int64_t ptsUs);
    // What was recorded so far.
    std::vector<Entry> Entries() const;

private:
    mutable std::mutex m_mutex;
    bool m_enabled = false;
    std::vector<Entry> m_entries;
};
