// The play-mode master clock against devices whose true position is known
// by construction, and the audio callback without an engine.
#include "engine/clocks.h"
#include "engine/media_engine.h"
#include "playback/master_clock.h"
#include "playback/playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {
using Clock = CMasterClock::Clock;
using std::chrono::microseconds;

constexpr int64_t kBufferUs = 23220; // 1024 samples at 44.1 kHz
} // namespace

// A device that plays in real time from the moment the run starts and asks
// for each buffer just as it is about to play it: at every moment the clock
// reads what it has truly played.
TEST(MasterClock, ReadsWhatADeviceAtRealPaceHasPlayed)
{
    for (const int64_t startUs : {int64_t{0}, int64_t{1400000}}) {
        const Clock::time_point t0 = Clock::now();
        CMasterClock clock;
        clock.Start(startUs, t0);
        for (int k = 0; k < 40; ++k) {
            const int64_t callbackUs = k * kBufferUs;
            // Handed up to the end of buffer k, which is all still in SDL's
            // buffer.
            clock.AudioHanded(startUs + (k + 1) * kBufferUs, kBufferUs, t0 + microseconds(callbackUs));
            for (const int64_t intoUs : {int64_t{0}, int64_t{1000}, kBufferUs / 2, kBufferUs - 1}) {
                const int64_t trueUs = startUs + callbackUs + intoUs;
                EXPECT_EQ(clock.NowUs(t0 + microseconds(callbackUs + intoUs)), trueUs)
                    << "start " << startUs << ", buffer " << k << ", " << intoUs << " us into it";
            }
        }
    }
}

// A device that stops taking sound: whatever the time, the clock never
// passes the sound it was handed, and never falls behind what it had
// certainly played (handed less what SDL still held).
TEST(MasterClock, NeverPassesTheSoundHandedToAStalledDevice)
{
    const Clock::time_point t0 = Clock::now();
    CMasterClock clock;
    clock.Start(0, t0);
    const int64_t handedUs = 10 * kBufferUs;
    clock.AudioHanded(handedUs, kBufferUs, t0 + microseconds(9 * kBufferUs));
    for (const int64_t laterMs : {0, 5, 23, 100, 500, 5000}) {
        const int64_t reading = clock.NowUs(t0 + microseconds(9 * kBufferUs + laterMs * 1000));
        EXPECT_LE(reading, handedUs) << laterMs << " ms after the last callback";
        EXPECT_GE(reading, handedUs - kBufferUs) << laterMs << " ms after the last callback";
    }
}

// Without sound, or once the sound has ended, the clock is real time: from
// the input's start time (a stream starting at 1.4 s shows its first picture
// at once), and after the end from where it stood, without a jump.
TEST(MasterClock, RunsOnRealTimeWithoutSound)
{
    const Clock::time_point t0 = Clock::now();
    CMasterClock silent;
    silent.Start(1400000, t0);
    for (const int64_t ms : {0, 40, 1000, 30000})
        EXPECT_EQ(silent.NowUs(t0 + microseconds(ms * 1000)), 1400000 + ms * 1000) << ms << " ms";

    CMasterClock ended;
    ended.Start(0, t0);
    ended.AudioHanded(2 * kBufferUs, kBufferUs, t0 + microseconds(kBufferUs));
    const Clock::time_point end = t0 + microseconds(kBufferUs + 5000);
    const int64_t atEnd = ended.NowUs(end);
    ended.AudioEnded(end);
    EXPECT_EQ(ended.NowUs(end), atEnd) << "no jump at the end of the sound";
    for (const int64_t ms : {1, 100, 3000})
        EXPECT_EQ(ended.NowUs(end + microseconds(ms * 1000)), atEnd + ms * 1000) << ms << " ms after the end";
}

// Sound whose timestamps jump back (a discontinuity smaller than the
// timeline's bound) does not take the clock back with it: the pictures
// already shown stay shown, the next ones wait until it catches up.
TEST(MasterClock, NeverGoesBack)
{
    const Clock::time_point t0 = Clock::now();
    CMasterClock clock;
    clock.Start(0, t0);
    clock.AudioHanded(5000000, kBufferUs, t0 + microseconds(100000));
    const int64_t before = clock.NowUs(t0 + microseconds(100000));
    EXPECT_EQ(before, 5000000 - kBufferUs);
    clock.AudioHanded(2000000, kBufferUs, t0 + microseconds(100000 + kBufferUs));
    EXPECT_EQ(clock.NowUs(t0 + microseconds(100000 + kBufferUs)), before);
    // Once the sound has caught up, the clock follows it again.
    clock.AudioHanded(6000000, kBufferUs, t0 + microseconds(200000));
    EXPECT_EQ(clock.NowUs(t0 + microseconds(200000)), 6000000 - kBufferUs);
}

// Paused, the clock reads the same however long the pause; it goes on
// from there when resumed. A seek restarts it at its target (back too),
// holds it there until sound of that seek is handed, and reports of
// sound from before the seek no longer move it.
TEST(MasterClock, StandsStillWhilePausedAndRestartsAtASeek)
{
    const Clock::time_point t0 = Clock::now();
    auto at = [t0](int64_t us) { return t0 + microseconds(us); };
    CMasterClock clock;
    clock.Start(0, t0);
    clock.Pause(true, at(100000));
    for (const int64_t us : {100000, 500000, 5000000})
        EXPECT_EQ(clock.NowUs(at(us)), 100000) << us << " us";
    clock.Pause(false, at(5000000));
    EXPECT_EQ(clock.NowUs(at(5040000)), 140000);

    clock.Restart(3000000, 1, true, at(6000000));
    EXPECT_EQ(clock.NowUs(at(6000000)), 3000000) << "back to the target";
    EXPECT_EQ(clock.NowUs(at(7000000)), 3000000) << "held until the seek's sound comes";
    clock.AudioHanded(9000000, kBufferUs, 0, at(7000000));
    clock.AudioEnded(0, at(7000000));
    EXPECT_EQ(clock.NowUs(at(7100000)), 3000000) << "sound of before the seek is ignored";
    clock.AudioHanded(3000000 + 2 * kBufferUs, kBufferUs, 1, at(7200000));
    EXPECT_EQ(clock.NowUs(at(7200000)), 3000000 + kBufferUs);

    // A seek while paused: the clock stands at the target until resumed.
    CMasterClock silent;
    silent.Start(0, t0);
    silent.Pause(true, at(1000000));
    silent.Restart(8000000, 1, false, at(2000000));
    EXPECT_EQ(silent.NowUs(at(4000000)), 8000000);
    silent.Pause(false, at(4000000));
    EXPECT_EQ(silent.NowUs(at(4500000)), 8500000);
}

TEST(PictureWait, WaitsOnlyForPicturesAhead)
{
    EXPECT_EQ(PictureWaitUs(1040000, 1000000), 40000);
    EXPECT_EQ(PictureWaitUs(1000000, 1000000), 0);
    EXPECT_EQ(PictureWaitUs(900000, 1000000), 0) << "a late picture is shown at once";
}

TEST(AudioCallbackWithoutEngine, FillsSilence)
{
    ASSERT_EQ(g_pEngine, nullptr);
    Uint8 buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), Uint8{0x55});
    CPlayback::AudioCallback(nullptr, buffer, sizeof buffer);
    for (Uint8 b : buffer)
        EXPECT_EQ(b, 0);
    std::fill(std::begin(buffer), std::end(buffer), Uint8{0x55});
    CPlayback::AudioCallback(nullptr, buffer, 0);
    EXPECT_EQ(buffer[0], 0x55);
}
