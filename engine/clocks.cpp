#include "engine/clocks.h"

CMediaEngine* g_pEngine = nullptr;
std::atomic<double> g_videoClockMs{0.0};
std::atomic<double> g_audioClockMs{0.0};
std::atomic<double> g_videoTickMs{0.0};
std::atomic<double> g_audioTickMs{0.0};
std::atomic<bool> g_bVideoAltTs{false};
std::atomic<bool> g_bAudioAltTs{false};
