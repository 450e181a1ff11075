#pragma once
// A run's flags (whether it is on) under their locks.
#include "platform/critical_section.h"

// Reads or writes a run flag under its lock.
bool ReadFlag(CCriticalSection& cs, const bool& flag);
void WriteFlag(CCriticalSection& cs, bool& flag, bool value);
