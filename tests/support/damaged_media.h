#pragma once
// Media files whose headers lie, made at test time from generated clips.
#include <string>
#include <vector>

// What a Matroska audio track's header is made to say.
enum class CAudioHeaderLie {
    ZeroHz,
    ZeroChannels,
};

// 1 s of PCM sound in Matroska (with 1 s of MPEG-4 pictures before it when
// withVideo) whose audio header says lie; PCM takes its rate and channels
// from the header alone. TestDir()/fileName; empty on failure.
std::string LyingAudioHeader(const std::string& fileName, CAudioHeaderLie lie, bool withVideo);

// A piece of a transport stream: MPEG-2 pictures (25 fps) of this many
// seconds, with sound or without, stamped from offsetS on.
struct CTsSegment {
    double offsetS;
    double seconds;
    bool withSound;
};

// Transport stream pieces joined end to end in TestDir()/fileName: a
// stream whose times jump where the pieces meet, as a broken muxer, a bit
// flip or a splice leaves it. Empty on failure.
std::string JumpingTs(const std::string& fileName, const std::vector<CTsSegment>& segments);

// A copy of src in TestDir()/fileName (its folders made) with `bytes` bytes
// of noise from `at` (a share 0..1 of its size) on: a damaged region the
// demuxer has to find its way back from. Empty on failure.
std::string WithNoise(const std::string& src, const std::string& fileName, double at, size_t bytes);

// Two seconds of 64x48 pictures at 25 fps as YUV4MPEG in
// TestDir()/fileName, every frame header from frame goodFrames on broken:
// the demuxer refuses every read from there to the end (more than 80 KiB),
// so reading cannot get past it. The unbroken clip is
// TestDir()/whole_<fileName>. Empty on failure.
std::string UnreadableAfter(const std::string& fileName, int goodFrames);
