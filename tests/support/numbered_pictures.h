#pragma once
// Pictures of a file as the ffmpeg command line decodes them, to find which
// of a numbered source's pictures a converted or copied file shows; and
// how much sound it decodes.
#include <string>
#include <vector>

// The times (seconds from the file's start) of the first video stream's
// pictures as ffprobe decodes them; of its key pictures alone.
std::vector<double> PictureTimes(const std::string& path);
std::vector<double> KeyPictureTimes(const std::string& path);

// The number of the picture shown at t: the latest one at or before it
// (-1: none).
int PictureShownAt(const std::vector<double>& times, double t);

// Picture n of path (in decoding's output order) as a PNG, by the command
// line; empty on failure.
std::string PictureOf(const std::string& path, int n, const std::string& name);

// Which of the source's pictures around-1 .. around+after the picture looks
// like most (PSNR), and that PSNR.
int NearestPicture(const std::string& picture, const std::string& source, int around, double& psnr, int after = 1);

// Seconds of sound the command line decodes from the first soundtrack; -1
// when it decodes none.
double DecodedSoundSeconds(const std::string& path);
