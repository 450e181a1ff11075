#pragma once
// Media files whose headers lie, made at test time from generated clips.
#include <string>

// What a Matroska audio track's header is made to say.
enum class CAudioHeaderLie {
    ZeroHz,
    ZeroChannels,
};

// 1 s of PCM sound in Matroska (with 1 s of MPEG-4 pictures before it when
// withVideo) whose audio header says lie; PCM takes its rate and channels
// from the header alone. TestDir()/fileName; empty on failure.
std::string LyingAudioHeader(const std::string& fileName, CAudioHeaderLie lie, bool withVideo);
