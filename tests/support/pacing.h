#pragma once
// Measuring play-mode pacing from outside the engine: when pictures went up
// (the engine's presentation log) against the picture timestamps ffprobe
// reads from the file, and against how far the disk audio device has
// written its file (or the monotonic clock when nothing plays sound).
#include "engine/presentation_log.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Picture timestamps of the first video stream in the order ffprobe decodes
// them, in microseconds of the file's own timeline. A picture without one
// (a raw stream) is -1.
std::vector<int64_t> ProbePictureTimesUs(const std::string& path);

// Samples the size of a file every millisecond or so on a thread of its own:
// how much the disk audio driver has written, i.e. played.
class CFileGrowth {
public:
    using Clock = std::chrono::steady_clock;
    struct Sample {
        Clock::time_point at;
        long long bytes;
    };
    explicit CFileGrowth(std::string path);
    ~CFileGrowth();
    void Stop();
    std::vector<Sample> Samples() const;

private:
    std::string m_path;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<Sample> m_samples;
    std::thread m_thread;
};

// Where each presented picture stood against the reference clock when it
// went up: positive lateness is behind the clock, negative ahead of it.
struct PacingFigures {
    int compared = 0;              // pictures with a reference position
    int64_t mostAheadUs = 0;       // largest amount a picture went up early
    int64_t medianLateUs = 0;      // over all pictures compared
    int64_t medianLateLastUs = 0;  // over the last 25 compared (drift shows here)
};

// Against the monotonic clock: the clock stands at startUs at runStart.
PacingFigures PacingAgainstMonotonic(const std::vector<CPresentationLog::Entry>& shown, int64_t startUs,
                                     CFileGrowth::Clock::time_point runStart);

// Against the disk audio device: the file's first byte is the sound at
// startUs; bytesPerSecond from the device's spec. Pictures that went up
// before the device wrote anything are not compared. The position a
// picture is compared with is the file's size at the first sample taken
// after it went up (at least where the device had got to).
// skippedBytes: silence the device wrote that is not on the input's
// timeline (an underrun before the first sound), left out of the position.
PacingFigures PacingAgainstAudioFile(const std::vector<CPresentationLog::Entry>& shown, int64_t startUs,
                                     const std::vector<CFileGrowth::Sample>& growth, double bytesPerSecond,
                                     long long skippedBytes = 0);

// Bytes of whole frames at the start of bytes that are all the device's
// silence value.
long long LeadingSilenceBytes(const std::string& bytes, int frameBytes, unsigned char silence);

// Byte offsets in bytes at which sound starts after at least gapFrames
// frames of the device's silence (or at the very start): the beeps.
std::vector<long long> SoundOnsets(const std::string& bytes, int frameBytes, unsigned char silence, int gapFrames);

// When the file first held the byte at offset (the first sample past it),
// from its growth; the last sample's time when it never did.
CFileGrowth::Clock::time_point WrittenAt(const std::vector<CFileGrowth::Sample>& growth, long long offset);
