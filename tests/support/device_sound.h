#pragma once
// Reading what the disk audio driver wrote, in the format SDL says the
// device plays, and the same sound as the ffmpeg command line decodes it.
#include <SDL.h>
extern "C" {
#include <libavutil/samplefmt.h>
}

#include <string>
#include <vector>

// The ffmpeg command line's raw format for SDL's sample format, from the
// format's own bits (size, float, signed, byte order); nullptr when there is
// none.
const char* RawFormatForSdl(SDL_AudioFormat format);

// The ffmpeg command line's raw format for a packed FFmpeg sample format
// that SDL can play (u8, s16, s32, flt); nullptr for others.
const char* RawFormatForSample(AVSampleFormat format);

// The file's first audio stream as the ffmpeg command line decodes it, in
// rawFormat at rate and channels; empty on failure.
std::string DecodeWithFfmpeg(const std::string& path, const char* rawFormat, int rate, int channels);

// The samples of the sound frames in bytes, as values in [-1, 1], leaving
// out frames that are all the device's silence value (before the sound,
// after its end, and in any gap).
std::vector<double> SoundSamples(const std::string& bytes, SDL_AudioFormat format, int channels, Uint8 silence);

// The whole content of a file.
std::string ReadWholeFile(const std::string& path);
