#pragma once
// Sync clips: small generated files whose picture turns white and whose sound
// beeps at the same irregular moments ("marks"), in variants that real files
// show (variable rate, late streams, holes, rate changes, no timestamps).
// Plus readers that find the flashes and beeps again in any file.
#include <string>
#include <vector>

enum class SyncVariant {
    Constant,   // 25 fps, audio and video 0..5 s
    Variable,   // irregular picture durations (20..80 ms), 0..5 s
    Fps10,      // 10 fps, 0..5 s
    AudioLate,  // video 0..6 s, audio 3..6 s
    VideoLate,  // audio 0..6 s, video 3..6 s
    VideoHole,  // video 0..6 s without pictures in [2 s, 4 s), audio 0..6 s
    RateChange, // 25 fps until 2.4 s, then 30 fps until 5 s
    RawStream,  // raw H.264 elementary stream (no container timestamps), 25 fps, 5 s, no audio
};

struct SyncClip {
    SyncVariant variant;
    std::string name;          // short name, usable in file names
    std::string path;          // the generated file; empty when ffmpeg failed
    std::vector<double> marks; // seconds from the file's start at which a flash (and a beep) begins
    double videoStart = 0, videoEnd = 0; // seconds from the file's start
    double audioStart = 0, audioEnd = 0; // both 0 when there is no audio
    double frameSeconds = 0;             // shortest picture duration of the input
    bool hasAudio = true;
    double End() const { return videoEnd > audioEnd ? videoEnd : audioEnd; }
};

// Seconds a flash and a beep last.
constexpr double kSyncMarkSeconds = 0.1;

const std::vector<SyncVariant>& AllSyncVariants();

// A lavfi expression of t that is 1 during the marks (each lasting
// kSyncMarkSeconds) and 0 elsewhere, commas escaped for a filter graph.
std::string MarkExpression(const std::vector<double>& marks);

// Makes (once per process) the clip of a variant in TestDir().
const SyncClip& MakeSyncClip(SyncVariant variant);

// Times (seconds, the file's own timestamps) at which the first video stream
// turns from dark to white, by the ffmpeg command line with signalstats (a
// raw stream gets the times the command line gives it from its rate).
std::vector<double> FlashTimes(const std::string& path);
// Times (seconds, the file's own timestamps) at which an audio stream (the
// first unless said) turns from silence to sound, by the ffmpeg command
// line with silencedetect.
std::vector<double> BeepTimes(const std::string& path, const std::string& stream = "a:0");
// The file's start time as ffprobe reports it (0 when it has none).
double FileStartTime(const std::string& path);
