#include "snapshot/snapshot_name.h"

#include <cstdio>

std::string SnapshotFileName(std::time_t t)
{
    std::tm local{};
    if (!localtime_r(&t, &local))
        return {};
    char name[32];
    std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return name;
}
