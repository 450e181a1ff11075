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

// The packets of one stream of the file (a -map specifier, "0:a:1");
// empty when it has none.
std::vector<ListedPacket> StreamPackets(const std::string& path, const std::string& stream);
// Of the file's first video stream.
std::vector<ListedPacket> VideoPackets(const std::string& path);

// Adds a test failure for each packet of ours that differs from the
// reference's in times, size or bytes, or for a different count (streams
// as -map specifiers).
void ExpectSamePackets(const std::string& ours, const std::string& reference, const std::string& ourStream = "0:v:0",
                       const std::string& referenceStream = "0:v:0");

// ffprobe's fields of one of a file's streams ("a:1"; entries as for
// Probe); a transport stream lists its streams once more in its programs:
// once.
std::string StreamFields(const std::string& path, const std::string& entries, const std::string& stream);
// Of the file's picture stream.
std::string PictureFields(const std::string& path, const std::string& entries);
