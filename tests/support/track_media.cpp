#include "tests/support/track_media.h"
#include "tests/support/bitmap_subtitles.h"
#include "tests/support/media.h"
#include "tests/support/sync_clip.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace {
constexpr double kSeconds = 4.0;
const std::vector<double> kMarks = {0.6, 1.4, 2.8};

std::string Picture(double seconds = kSeconds)
{
    std::ostringstream s;
    s << "-f lavfi -i \"color=black:s=160x120:r=25:d=" << seconds
      << ",format=yuv420p,drawbox=c=white:t=fill:enable='" << MarkExpression(kMarks) << "'\" ";
    return s.str();
}

// A soundtrack that beeps with the flashes in a tone of its own.
std::string Tone(double hz, int rate = 44100, const char* layout = "stereo", double seconds = kSeconds)
{
    std::ostringstream s;
    s << "-f lavfi -i \"aevalsrc='0.5*sin(2*PI*" << hz << "*t)*(" << MarkExpression(kMarks) << ")':s=" << rate
      << ":d=" << seconds << ":c=" << layout << "\" ";
    return s.str();
}

std::string WriteText(const std::string& name, const std::string& text)
{
    const std::string path = TestDir() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

std::string SrtFile()
{
    return WriteText("tracks_en.srt", "1\n00:00:00,500 --> 00:00:01,500\nFirst English line\n\n"
                                      "2\n00:00:02,000 --> 00:00:03,200\nSecond English line\n");
}

std::string AssFile()
{
    return WriteText(
        "tracks_zh.ass",
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
        "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
        "MarginR, MarginV, Encoding\n"
        "Style: Default,Liberation Sans,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,"
        "10,10,10,1\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:00.80,0:00:01.80,Default,,0,0,0,,第一行中文\n"
        "Dialogue: 0,0:00:02.40,0:00:03.60,Default,,0,0,0,,第二行{\\i1}中文{\\i0}\n");
}

std::string FontFile()
{
    std::string out;
    RunCommand("fc-match -f '%{file}' 'Liberation Sans'", &out);
    return out;
}

TrackInput Build(TrackInputKind kind)
{
    TrackInput in;
    in.kind = kind;
    in.marks = kMarks;
    std::string args;
    std::string file;
    switch (kind) {
    case TrackInputKind::Matroska:
        in.name = "mkv";
        in.tones = {440, 880, 1320};
        in.subtitles = 2;
        in.attachments = 1;
        file = "tracks.mkv";
        args = Picture() + Tone(440) + Tone(880) + Tone(1320) + "-i " + ShellQuote(AssFile()) + " -i " +
               ShellQuote(SrtFile()) +
               " -map 0 -map 1 -map 2 -map 3 -map 4 -map 5 -c:v libx264 -preset veryfast -g 25 -c:a aac -c:s copy"
               " -attach " + ShellQuote(FontFile()) + " -metadata:s:t mimetype=application/x-truetype-font"
               " -metadata:s:v language=eng"
               " -metadata:s:a:0 language=eng -metadata:s:a:0 title=English"
               " -metadata:s:a:1 language=chi -metadata:s:a:1 title=国语"
               " -metadata:s:a:2 language=jpn -metadata:s:a:2 title=Commentary"
               " -metadata:s:s:0 language=chi -metadata:s:s:0 title=中文"
               " -metadata:s:s:1 language=eng -metadata:s:s:1 title=English"
               " -disposition:a:0 0 -disposition:a:1 default -disposition:a:2 comment"
               " -disposition:s:0 default -disposition:s:1 forced";
        break;
    case TrackInputKind::Mp4:
        in.name = "mp4";
        in.tones = {440, 880};
        in.subtitles = 1;
        file = "tracks.mp4";
        args = Picture() + Tone(440) + Tone(880) + "-i " + ShellQuote(SrtFile()) +
               " -map 0 -map 1 -map 2 -map 3 -c:v libx264 -preset veryfast -g 25 -c:a aac -c:s mov_text"
               " -metadata:s:v language=eng"
               " -metadata:s:a:0 language=eng -metadata:s:a:0 handler_name=English"
               " -metadata:s:a:1 language=fre -metadata:s:a:1 handler_name=Français"
               " -metadata:s:s:0 language=eng -metadata:s:s:0 handler_name='English subtitles'"
               " -disposition:a:0 default -disposition:a:1 0 -disposition:s:0 0";
        break;
    case TrackInputKind::Ts:
        in.name = "ts";
        in.tones = {440, 880};
        file = "tracks.ts";
        args = Picture() + Tone(440) + Tone(880) +
               " -map 0 -map 1 -map 2 -c:v mpeg2video -q:v 4 -g 25 -c:a mp2"
               " -metadata:s:a:0 language=eng -metadata:s:a:1 language=fre";
        break;
    case TrackInputKind::BitmapSubtitles: {
        in.name = "dvdsub";
        in.tones = {440};
        in.subtitles = 1;
        file = "tracks_dvdsub.mkv";
        const std::vector<BitmapCue> cues = {{0.5, 1.3}, {1.6, 2.4}, {2.9, 3.6}};
        for (const BitmapCue& c : cues)
            in.cueStarts.push_back(c.from);
        const std::string subs = TestDir() + "/tracks_dvdsub_only.mkv";
        if (!WriteBitmapSubtitles(subs, cues, 160, 120))
            return in;
        args = Picture() + Tone(440) + "-i " + ShellQuote(subs) +
               " -map 0 -map 1 -map 2 -c:v libx264 -preset veryfast -g 25 -c:a aac -c:s copy"
               " -metadata:s:s:0 language=eng";
        break;
    }
    case TrackInputKind::LyingSubtitles: {
        in.name = "lying";
        in.tones = {440};
        in.subtitles = 1;
        in.linesAfterTheEnd = 1;
        file = "tracks_lying.mkv";
        const std::string lines[] = {"1\n00:00:00,500 --> 00:00:00,500\nA line of no length\n\n",
                                     "2\n00:00:01,000 --> 10:00:00,000\nA line until ten hours\n\n",
                                     "3\n00:00:01,600 --> 00:00:02,400\nA line over it\n\n",
                                     "4\n00:00:02,000 --> 00:00:03,000\nOver both\n\n"};
        const std::string fitting = "2\n00:00:01,000 --> 00:00:04,000\nA line until ten hours\n\n";
        const std::string after = "5\n00:00:05,000 --> 00:00:06,000\nA line after the end\n\n";
        const std::string lying = WriteText("tracks_lying.srt", lines[0] + lines[1] + lines[2] + lines[3] + after);
        const std::string fits = WriteText("tracks_fitting.srt", lines[0] + fitting + lines[2] + lines[3]);
        const std::string codecs = " -map 0 -map 1 -map 2 -c:v libx264 -preset veryfast -g 25 -c:a aac -c:s copy";
        in.fittingPath = MakeMedia("tracks_fitting.mkv", Picture() + Tone(440) + "-i " + ShellQuote(fits) + codecs);
        // Longer than a cue is held: the line until ten hours, a sign long
        // but within the film, and a line due while both wait.
        const std::string longer = WriteText("tracks_lying_long.srt", lines[1] +
                                             "2\n00:00:02,000 --> 00:00:09,500\nA long sign\n\n"
                                             "3\n00:00:07,000 --> 00:00:08,000\nA later line\n\n");
        in.longPath = MakeMedia("tracks_lying_long.mkv", Picture(12) + Tone(440, 44100, "stereo", 12) + "-i " +
                                                             ShellQuote(longer) + codecs);
        args = Picture() + Tone(440) + "-i " + ShellQuote(lying) + codecs;
        break;
    }
    case TrackInputKind::MixedSoundtracks:
        in.name = "mixed";
        in.tones = {440, 880};
        file = "tracks_mixed.mkv";
        args = Picture() + Tone(440, 48000, "5.1") + Tone(880, 22050, "mono") +
               " -map 0 -map 1 -map 2 -c:v libx264 -preset veryfast -g 25 -c:a:0 ac3 -c:a:1 libmp3lame"
               " -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger -disposition:a:0 default";
        break;
    case TrackInputKind::Avi:
        in.name = "avi";
        in.tones = {440, 880};
        file = "tracks.avi";
        args = Picture() + Tone(440) + Tone(880) +
               " -map 0 -map 1 -map 2 -c:v mpeg4 -q:v 4 -g 25 -c:a libmp3lame"
               " -metadata:s:a:0 title=First -metadata:s:a:1 title=Second";
        break;
    }
    in.path = MakeMedia(file, args);
    return in;
}

// The fields of one csv line.
std::vector<std::string> Fields(const std::string& line, char sep)
{
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string x; std::getline(in, x, sep);)
        f.push_back(x);
    return f;
}

double SrtTime(const std::string& t)
{
    int h = 0, m = 0, s = 0, ms = 0;
    if (std::sscanf(t.c_str(), "%d:%d:%d,%d", &h, &m, &s, &ms) != 4)
        return -1;
    return h * 3600.0 + m * 60.0 + s + ms / 1000.0;
}

// The text without ASS overrides ({...}) and HTML-like tags (<...>).
std::string Plain(const std::string& text)
{
    std::string out;
    char skipUntil = 0;
    for (char c : text) {
        if (skipUntil) {
            if (c == skipUntil)
                skipUntil = 0;
            continue;
        }
        if (c == '{')
            skipUntil = '}';
        else if (c == '<')
            skipUntil = '>';
        else if (c != '\r')
            out += c;
    }
    return out;
}
} // namespace

const std::vector<TrackInputKind>& AllTrackInputs()
{
    static const std::vector<TrackInputKind> all = {TrackInputKind::Matroska, TrackInputKind::Mp4, TrackInputKind::Ts,
                                                    TrackInputKind::Avi, TrackInputKind::MixedSoundtracks};
    return all;
}

const TrackInput& MakeTrackInput(TrackInputKind kind)
{
    static std::mutex mutex;
    static std::map<TrackInputKind, TrackInput> made;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = made.find(kind);
    if (it == made.end())
        it = made.emplace(kind, Build(kind)).first;
    return it->second;
}

double StrongestTone(const std::string& path, int audioIndex, const std::vector<double>& tones)
{
    constexpr int kRate = 8000;
    std::string pcm;
    if (RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -map 0:a:" + std::to_string(audioIndex) +
                       " -ac 1 -ar " + std::to_string(kRate) + " -f s16le -",
                   &pcm) != 0)
        return 0;
    const size_t n = pcm.size() / 2;
    double best = 0, bestPower = 0, total = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = static_cast<int16_t>(static_cast<uint8_t>(pcm[2 * i]) | (static_cast<uint8_t>(pcm[2 * i + 1]) << 8));
        total += x * x;
    }
    if (n == 0 || total / n < 1.0)
        return 0;
    for (const double hz : tones) {
        // Goertzel: the power of the one frequency.
        const double k = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
        double s1 = 0, s2 = 0;
        for (size_t i = 0; i < n; ++i) {
            const double x = static_cast<int16_t>(static_cast<uint8_t>(pcm[2 * i]) | (static_cast<uint8_t>(pcm[2 * i + 1]) << 8));
            const double s0 = x + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

std::vector<Cue> ReadCues(const std::string& path, int subtitleIndex)
{
    std::vector<Cue> cues;
    std::string srt;
    if (RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -map 0:s:" + std::to_string(subtitleIndex) +
                       " -f srt -",
                   &srt) != 0)
        return cues;
    std::istringstream in(srt);
    std::string line;
    while (std::getline(in, line)) {
        const size_t arrow = line.find(" --> ");
        if (arrow == std::string::npos)
            continue;
        Cue cue{SrtTime(line.substr(0, arrow)), SrtTime(line.substr(arrow + 5)), ""};
        while (std::getline(in, line) && !line.empty() && line != "\r")
            cue.text += (cue.text.empty() ? "" : "\n") + Plain(line);
        cues.push_back(cue);
    }
    return cues;
}

std::vector<ProbedStream> ProbeStreams(const std::string& path)
{
    std::vector<ProbedStream> streams;
    std::string out;
    // One stream a line: "stream", then its fields as key=value, separated
    // by '|'. The programs of a transport stream list theirs first, without
    // their tags: the stream's last line by its index is the whole one.
    std::map<int, ProbedStream> byIndex;
    if (RunCommand("ffprobe -v error -show_entries "
                   "stream=index,codec_type,codec_name,width,height,channels,sample_rate:"
                   "stream_tags=language,title,handler_name,filename:"
                   "stream_disposition=default,forced,comment -of compact=p=1:nk=0 " +
                       ShellQuote(path),
                   &out) != 0)
        return streams;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("stream|", 0) != 0)
            continue;
        ProbedStream s;
        std::string title;
        int index = -1;
        for (const std::string& field : Fields(line, '|')) {
            const size_t eq = field.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
            if (key == "index")
                index = std::atoi(value.c_str());
            else if (key == "codec_type")
                s.type = value;
            else if (key == "codec_name")
                s.codec = value;
            else if (key == "width")
                s.width = std::atoi(value.c_str());
            else if (key == "height")
                s.height = std::atoi(value.c_str());
            else if (key == "channels")
                s.channels = std::atoi(value.c_str());
            else if (key == "sample_rate")
                s.sampleRate = std::atoi(value.c_str());
            else if (key == "disposition:default")
                s.isDefault = value == "1";
            else if (key == "disposition:forced")
                s.forced = value == "1";
            else if (key == "disposition:comment")
                s.comment = value == "1";
            else if (key == "tag:language")
                s.language = value;
            else if (key == "tag:title")
                title = value;
            else if (key == "tag:handler_name")
                s.handler = value;
            else if (key == "tag:filename")
                s.filename = value;
        }
        s.title = !title.empty() ? title : s.handler;
        byIndex[index] = s;
    }
    for (const auto& [index, stream] : byIndex)
        streams.push_back(stream);
    return streams;
}

std::vector<ProbedStream> StreamsOfType(const std::vector<ProbedStream>& all, const std::string& type)
{
    std::vector<ProbedStream> of;
    for (const ProbedStream& s : all)
        if (s.type == type)
            of.push_back(s);
    return of;
}
