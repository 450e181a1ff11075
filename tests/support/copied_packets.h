#pragma once
// A file's picture packets as the ffmpeg command line reads them
// (framemd5 of a stream copy: times, sizes, the packets' bytes), to hold a
// copy against the command line's own.
#include <string>
#include <vector>

// One packet, its times as exact fractions of a second (num / den).
struct ListedPacket {
    long long dtsNum, ptsNum, durationNum, den;
    std::string size, hash;
};

// The packets of the file's first video stream; empty when it has none.
std::vector<ListedPacket> VideoPackets(const std::string& path);

// Adds a test failure for each packet of ours that differs from the
// reference's in times, size or bytes, or for a different count.
void ExpectSamePackets(const std::string& ours, const std::string& reference);

// ffprobe's fields of a file's picture stream (entries as for Probe); a
// transport stream lists its streams once more in its programs: once.
std::string PictureFields(const std::string& path, const std::string& entries);
