#pragma once
#include <cstdint>

// What the video thread knows when a picture is about to be shown.
struct PacingState {
    uint32_t nowTick;    // GetTickCount now
    uint32_t refTick;    // GetTickCount at the reference (T0)
    double refClockMs;   // g_videoClockMs at the reference (C0)
    double videoClockMs; // time of the picture about to be shown
    double audioClockMs; // time of the last decoded audio
    bool videoAltTs;
    bool audioAltTs;
    bool hasAudio;
};

// Milliseconds to wait before showing the picture; 0 or less: show it at
// once. With either timestamp flag set and audio present, the picture is
// timed against the decoded audio; otherwise against the picture before.
int64_t PacingWaitMs(const PacingState& s);

// The pacing reference of the video thread: retaken when a packet gives no
// picture and when a picture goes up.
class CPacer {
public:
    void TakeReference(uint32_t tick, double videoClockMs)
    {
        m_refTick = tick;
        m_refClockMs = videoClockMs;
    }
    int64_t WaitMs(uint32_t nowTick, double videoClockMs, double audioClockMs, bool videoAltTs, bool audioAltTs,
                   bool hasAudio) const
    {
        return PacingWaitMs(
            {nowTick, m_refTick, m_refClockMs, videoClockMs, audioClockMs, videoAltTs, audioAltTs, hasAudio});
    }

private:
    uint32_t m_refTick = 0;
    double m_refClockMs = 0.0;
};
