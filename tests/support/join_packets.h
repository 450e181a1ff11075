#pragma once
#include <string>

// Copies the first audio stream of src into TestDir()/fileName (muxer from
// the name), joining every perPacket consecutive packets into one: packets
// that hold several audio frames, or one very large frame of PCM. Returns
// the path, empty on failure.
std::string JoinAudioPackets(const std::string& src, const std::string& fileName, int perPacket);

// Number of packets of the first audio stream, as ffprobe counts them.
int CountAudioPackets(const std::string& path);
