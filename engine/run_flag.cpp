/*
 * Copies a flag out or sets it, holding the caller's lock for just that access.
 */
#include "engine/run_flag.h"

#include <mutex>

bool ReadFlag(CCriticalSection& cs, const bool& flag)
{
    std::lock_guard<CCriticalSection> lock(cs);
    return flag;
}

void WriteFlag(CCriticalSection& cs, bool& flag, bool value)
{
    std::lock_guard<CCriticalSection> lock(cs);
    flag = value;
}
