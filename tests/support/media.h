#pragma once
#include <string>

// A folder of this test process's own, removed at exit.
const std::string& TestDir();

// Makes (once per process) a media file in TestDir() by running ffmpeg with
// the given arguments (lavfi sources); returns its path, empty on failure.
std::string MakeMedia(const std::string& fileName, const std::string& ffmpegArgs);

// Runs a shell command; returns its exit status and fills out with stdout.
int RunCommand(const std::string& command, std::string* out = nullptr);

// Pictures of the first video stream as ffprobe decodes them; -1 on failure.
int CountVideoFrames(const std::string& path);

// The average PSNR the command line's psnr filter gives path's pictures
// against source's, each first put through prepare (a filter chain, e.g.
// "format=gbrp"); 100 for identical pictures, -1 on failure.
double Psnr(const std::string& path, const std::string& source, const std::string& prepare);

// Pictures the ffmpeg command line decodes from the first video stream (as
// it would write them out unchanged); -1 on failure.
int CliDecodedPictures(const std::string& path);

// A copy of src in TestDir()/fileName holding only the first share (0..1)
// of its bytes, as a download cut short leaves it; empty on failure.
std::string CutShort(const std::string& src, const std::string& fileName, double share);

// ffprobe's value of one entry, e.g. Probe(path, "stream=codec_name", "v:0").
std::string Probe(const std::string& path, const std::string& entries, const std::string& streams = "");

// Bytes of raw PCM that the ffmpeg command line decodes the file's first
// audio stream to, in the given raw format (e.g. "s16le"); -1 on failure.
long long ReferenceBytes(const std::string& path, const char* rawFormat);

// Whether something exists at path.
bool FileExists(const std::string& path);

// Quotes a path for the shell.
std::string ShellQuote(const std::string& s);
