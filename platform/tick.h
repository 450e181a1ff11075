#pragma once
#include <cstdint>

// Milliseconds from a monotonic clock; wraps like a 32-bit tick counter, so
// differences are taken as unsigned 32-bit values.
uint32_t GetTickCount();
