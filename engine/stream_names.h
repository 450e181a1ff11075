#pragma once
// What a file says about one of its streams: its tags and the name it
// gives the track.
#include "engine/ffmpeg_raii.h"

#include <string>

// The stream's tag key, "" when it has none.
std::string StreamTag(const AVStream* stream, const char* key);

// The track's name: its title, else the name of its handler (MP4 and
// QuickTime files name tracks so) unless that is a mere default such as
// "SoundHandler"; "" when the file names none.
std::string StreamTitle(const AVStream* stream);
