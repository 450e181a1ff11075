#pragma once
// What a converted track keeps of its input track: its language, its name
// (under the tag the muxer stores names by) and its flags.
#include "engine/ffmpeg_raii.h"

// The flags a track keeps: default, forced, for the hearing or visually
// impaired, commentary.
constexpr int kKeptDispositions = AV_DISPOSITION_DEFAULT | AV_DISPOSITION_FORCED | AV_DISPOSITION_HEARING_IMPAIRED |
                                  AV_DISPOSITION_VISUAL_IMPAIRED | AV_DISPOSITION_COMMENT;

// Gives out the language, name and flags of in. nameKey: "title",
// "handler_name", or null where the muxer keeps no names.
void CopyTrackNames(const AVStream* in, AVStream* out, const char* nameKey);
