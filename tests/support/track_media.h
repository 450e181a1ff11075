#pragma once
// Films as people download them, small: several soundtracks, each a tone of
// its own that beeps with the picture's white flashes, with languages,
// titles and flags; text subtitles; an attached font. Plus readers of any
// file's tracks through the ffmpeg tools.
#include <string>
#include <vector>

enum class TrackInputKind {
    Matroska, // H.264; 3 AAC soundtracks, the second default; ASS + SRT subtitles; a font
    Mp4,      // H.264; 2 AAC soundtracks; a mov_text subtitle track
    Ts,       // MPEG-2; 2 MP2 soundtracks on their own PIDs with languages
    Avi,      // MPEG-4; 2 MP3 soundtracks
    MixedSoundtracks, // H.264; AC-3 5.1 at 48 kHz (default) and MP3 mono at 22.05 kHz
    // H.264; 1 AAC soundtrack; a DVD (bitmap) subtitle track; not in AllTrackInputs
    BitmapSubtitles,
    // H.264; 1 AAC soundtrack; an SRT track whose lines lie about the film:
    // one of no length, one until 10:00:00, one after the film's end,
    // lines overlapping; not in AllTrackInputs
    LyingSubtitles,
};

// The names and flags the file carries are read back with ProbeStreams.
struct TrackInput {
    TrackInputKind kind;
    std::string name; // short, usable in file and test names
    std::string path; // empty when ffmpeg failed
    std::vector<double> tones; // each soundtrack's, in the file's order
    int subtitles = 0;
    int attachments = 0;
    std::vector<double> marks; // seconds: a white picture and a beep on every soundtrack
    std::vector<double> cueStarts; // bitmap subtitles: when each shows (seconds)
    // Lying subtitles: the same film with the lines as they fit it (cut at
    // its end by hand, the one after it left out), and how many start after
    // its end.
    std::string fittingPath;
    int linesAfterTheEnd = 0;
    // And a film of 12 s with the line until ten hours, a long line within
    // the film and a later one over both.
    std::string longPath;
};

// The kinds with text subtitles, if any.
const std::vector<TrackInputKind>& AllTrackInputs();
// Made once per process in TestDir().
const TrackInput& MakeTrackInput(TrackInputKind kind);

// The tone of tones strongest in the audio stream (its index among the
// file's audio streams), as the ffmpeg command line decodes it; 0 when the
// stream has no sound.
double StrongestTone(const std::string& path, int audioIndex, const std::vector<double>& tones);

// One subtitle cue as the ffmpeg command line reads it: from, to (seconds)
// and its text without styling.
struct Cue {
    double from;
    double to;
    std::string text;
};
std::vector<Cue> ReadCues(const std::string& path, int subtitleIndex);

// A stream as ffprobe sees it.
struct ProbedStream {
    std::string type; // "video", "audio", "subtitle", "attachment"
    std::string codec;
    std::string language;
    std::string title;   // the title tag, else the handler's name
    std::string handler; // the handler's name alone
    std::string filename;
    int width = 0, height = 0;        // video
    int channels = 0, sampleRate = 0; // audio
    bool isDefault = false;
    bool forced = false;
    bool comment = false;
};
std::vector<ProbedStream> ProbeStreams(const std::string& path);
// Those of one type, in order.
std::vector<ProbedStream> StreamsOfType(const std::vector<ProbedStream>& all, const std::string& type);
