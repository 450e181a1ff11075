#pragma once
// ThreadSanitizer runs every memory access through its checks and slows
// decoding many times over: the real-time pace of play mode (how late it
// ends, how late pictures go up) is measured in the other builds only. What
// is played (every picture, every byte, one message) is checked in all.
#if defined(__SANITIZE_THREAD__)
constexpr bool kMeasuresPace = false;
#else
constexpr bool kMeasuresPace = true;
#endif
