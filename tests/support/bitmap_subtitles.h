#pragma once
// Bitmap subtitles (DVD subpictures) for test inputs. The ffmpeg command
// line makes bitmap subtitles only out of other bitmap subtitles, so they
// are drawn here and coded with FFmpeg's own DVD subtitle encoder.
#include <string>
#include <vector>

struct BitmapCue {
    double from; // seconds
    double to;
};

// Writes a Matroska file at path that holds one DVD subtitle track of the
// cues, each a filled box, for a picture of width x height. False on failure.
bool WriteBitmapSubtitles(const std::string& path, const std::vector<BitmapCue>& cues, int width, int height);
