#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>

// The play-mode master clock: the position on the input's own timeline
// (AV_TIME_BASE microseconds) that is being played now. While audio plays,
// the audio callback anchors it to what the device has actually played
// (samples handed over minus what SDL still buffers) and it never runs past
// the samples handed over; without audio, or once the audio has ended, it
// runs on a monotonic clock from where it stood. Its readings never go
// back, whatever the sound's timestamps do, but for a seek, which restarts
// it. It stands still while paused.
class CMasterClock {
public:
    using Clock = std::chrono::steady_clock;

    // A new run: the clock stands at startUs (the input's start time) now.
    void Start(int64_t startUs, Clock::time_point now = Clock::now());
    // A seek numbered serial: the clock stands at targetUs from now on, and
    // with holdForAudio stays there until the audio hands samples of that
    // seek. Reports of earlier seeks are ignored from here on.
    void Restart(int64_t targetUs, uint32_t serial, bool holdForAudio, Clock::time_point now = Clock::now());
    // The seek the clock runs for (0: none yet).
    uint32_t Serial();
    // The audio callback has handed the device samples up to endUs, of
    // which the last bufferedUs are still in SDL's buffer.
    void AudioHanded(int64_t endUs, int64_t bufferedUs, Clock::time_point now = Clock::now());
    // The same for samples of seek serial: ignored after a later seek.
    void AudioHanded(int64_t endUs, int64_t bufferedUs, uint32_t serial, Clock::time_point now = Clock::now());
    // The audio has ended: the clock goes on in real time from where it is.
    void AudioEnded(Clock::time_point now = Clock::now());
    // The same for the audio of seek serial: ignored after a later seek.
    void AudioEnded(uint32_t serial, Clock::time_point now = Clock::now());
    // Stops (true) or restarts (false) the clock's time; no change when it
    // is in that state already.
    void Pause(bool paused, Clock::time_point now = Clock::now());
    int64_t NowUs(Clock::time_point now = Clock::now());

private:
    // now, or the moment of the pause while paused: the clock's own time.
    Clock::time_point ClockTime(Clock::time_point now) const;
    int64_t NowLocked(Clock::time_point now) const;

    // Written by the audio callback (AudioHanded, AudioEnded), StartPlayback
    // (Start), the reader (Restart) and the dialog's thread (Pause), read
    // by the video thread (NowUs, which keeps its last reading, and Serial);
    // all under m_mutex.
    std::mutex m_mutex;
    int64_t m_anchorUs = 0;
    Clock::time_point m_anchorTime{};
    int64_t m_limitUs = INT64_MAX;
    // The last reading, which the next one never falls below.
    int64_t m_lastReadUs = INT64_MIN;
    uint32_t m_serial = 0;
    bool m_bPaused = false;
    Clock::time_point m_pausedAt{};
};

// Microseconds the video thread waits before showing a picture due at ptsUs
// when the clock stands at clockUs; 0: show it now (also when it is late:
// every picture is shown).
int64_t PictureWaitUs(int64_t ptsUs, int64_t clockUs);
