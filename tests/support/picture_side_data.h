#pragma once
// Inputs whose picture stream carries descriptions that the ffmpeg command
// line of every supported version cannot set on a file it writes: a
// display matrix (rotation) and HDR10's mastering display and content
// light level as the container's, not only the bitstream's.
#include <string>

struct PictureSideData {
    int rotationDegrees = 0; // counter-clockwise; 0: no display matrix
    bool hdr10 = false;      // BT.2020 primaries at 1000 nits, MaxCLL 1000, MaxFALL 400
};

// Copies every stream of src into TestDir()/fileName (muxer from the name),
// the first video stream given the side data asked for; its tags and flags
// go along. The path, empty on failure.
std::string WithPictureSideData(const std::string& src, const std::string& fileName, const PictureSideData& add);
