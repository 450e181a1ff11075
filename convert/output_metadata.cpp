#include "convert/output_metadata.h"

#include <cstdio>

std::vector<std::pair<std::string, std::string>> OutputTags(const std::string& outputPath, std::time_t now)
{
    const size_t slash = outputPath.find_last_of('/');
    const std::string title = slash == std::string::npos ? outputPath : outputPath.substr(slash + 1);

    std::tm utc{};
    gmtime_r(&now, &utc);
    char date[64];
    std::snprintf(date, sizeof date, "UTC %04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return {
        {"title", title},
        {"author", "Dravik"},
        {"copyright", "Copyright (C) 2012-2026 Dravik. All rights reserved."},
        {"date", date},
        {"comment", "Created by Lumatrans 1.0"},
        {"encoder", "Dravik"},
    };
}
