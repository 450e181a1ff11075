#pragma once
#include <ctime>
#include <string>

// The name a snapshot taken at time t proposes: its local date and time as
// YYYYMMDDhhmmss. Empty when the time cannot be broken down.
std::string SnapshotFileName(std::time_t t);
