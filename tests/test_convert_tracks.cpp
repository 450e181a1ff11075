// Every track a film has: generated inputs with several soundtracks (each
// a tone of its own that beeps with the picture's flashes), languages,
// titles, flags, text subtitles and a font, converted into eight
// containers with their default encoders. The ffmpeg command line's -map 0
// output of the same input with the same encoders is the judge: what it
// keeps we keep (soundtracks by their tones, in the input's order but for
// the default one, which goes first where the container marks none; in sync
// with the picture; subtitles with the same texts and times; the names and
// flags it keeps), and what a container cannot hold is named in the report.
#include "tests/support/convert_fixture.h"
#include "tests/support/display_main.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/media.h"
#include "tests/support/sync_clip.h"
#include "tests/support/track_media.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {
struct Target {
    const char* muxer;
    const char* ext;
};
const Target kTargets[] = {{"matroska", "mkv"}, {"mp4", "mp4"},  {"mov", "mov"}, {"avi", "avi"},
                           {"mpegts", "ts"},    {"mpeg", "mpg"}, {"flv", "flv"}, {"asf", "asf"}};

// A beep and its flash lie within a picture and a little of each other.
constexpr double kSyncSeconds = 0.05;
// What may be added to the command line's own distance where that is larger.
constexpr double kSyncSlackSeconds = 0.01;
// Subtitle times as both files store them (milliseconds at worst).
constexpr double kCueSeconds = 0.011;

// The other containers, with the film that has every kind of track.
const Target kOtherTargets[] = {{"ipod", "m4v"}, {"3gp", "3gp"}, {"psp", "mp4"}, {"3g2", "3g2"}, {"dvd", "vob"},
                                {"svcd", "vob"}, {"vcd", "mpg"},  {"vob", "vob"}, {"rm", "rm"},   {"swf", "swf"}};

bool TimedText(const std::string& muxer)
{
    return muxer == "mp4" || muxer == "mov" || muxer == "ipod" || muxer == "3gp" || muxer == "psp" || muxer == "3g2";
}

// What the command line makes of the input: the whole input where the
// container takes it (-map 0; attachments only into Matroska; subtitles as
// timed text into MP4 and QuickTime), else the picture with every
// soundtrack, else the picture with the default one. Subtitles, when the
// whole did not go, are tried beside the picture alone.
struct CommandLine {
    std::string path;      // the output that went; empty when none did
    bool everything = false;
    bool allAudio = false;
    std::vector<ProbedStream> streams;
    std::string subtitlePath; // where its subtitles are (path, or a file of their own)
    int subtitles = 0;
};

bool RunFfmpeg(const std::string& in, const std::string& maps, const std::string& codecs, const std::string& muxer,
               const std::string& out)
{
    return RunCommand("ffmpeg -nostdin -y -v error -i " + ShellQuote(in) + " " + maps + " " + codecs + " -f " +
                      muxer + " " + ShellQuote(out) + " 2>/dev/null") == 0;
}

// The soundtrack played by default: the one marked so, else the first.
int DefaultAudio(const TrackInput& in)
{
    const std::vector<ProbedStream> audio = StreamsOfType(ProbeStreams(in.path), "audio");
    for (size_t i = 0; i < audio.size(); ++i)
        if (audio[i].isDefault)
            return static_cast<int>(i);
    return 0;
}

// The picture size and each soundtrack's channels and rate that ours was
// encoded with, as the command line's options: the encoders of the
// fixed-size formats (H.263, RealVideo) need the size, and encoders of two
// channels at most (WMA) a downmix, on the command line too.
std::string ShapeOf(const std::vector<ProbedStream>& ours)
{
    std::string args;
    const std::vector<ProbedStream> video = StreamsOfType(ours, "video");
    if (!video.empty())
        args += " -s " + std::to_string(video[0].width) + "x" + std::to_string(video[0].height);
    const std::vector<ProbedStream> audio = StreamsOfType(ours, "audio");
    for (size_t k = 0; k < audio.size(); ++k)
        args += " -ac:a:" + std::to_string(k) + " " + std::to_string(audio[k].channels) + " -ar:a:" +
                std::to_string(k) + " " + std::to_string(audio[k].sampleRate);
    return args;
}

// shape: ShapeOf ours.
CommandLine RunCommandLine(const TrackInput& in, const Target& t, const std::string& video, const std::string& audio,
                           const std::string& shape, const std::string& base)
{
    CommandLine cli;
    const std::string muxer = t.muxer;
    const std::string codecs = "-c:v " + video + shape + " -c:a " + audio + (TimedText(muxer) ? " -c:s mov_text" : "");
    const std::string out = base + "." + t.ext;
    const std::string all = muxer == "matroska" ? "-map 0" : "-map 0 -map -0:t";
    if (RunFfmpeg(in.path, all, codecs, muxer, out)) {
        cli.everything = cli.allAudio = true;
    } else if (RunFfmpeg(in.path, "-map 0:v -map 0:a", codecs, muxer, out)) {
        cli.allAudio = true;
    } else if (!RunFfmpeg(in.path, "-map 0:v -map 0:a:" + std::to_string(DefaultAudio(in)), codecs, muxer, out)) {
        return cli;
    }
    cli.path = out;
    cli.streams = ProbeStreams(out);
    cli.subtitlePath = out;
    if (!cli.everything && in.subtitles > 0) {
        const std::string subs = base + "_subtitles." + t.ext;
        if (RunFfmpeg(in.path, "-map 0:v -map 0:s", codecs, muxer, subs))
            cli.subtitlePath = subs;
    }
    cli.subtitles = static_cast<int>(StreamsOfType(ProbeStreams(cli.subtitlePath), "subtitle").size());
    return cli;
}

std::string Summary(const std::vector<ProbedStream>& streams)
{
    std::string s;
    for (const ProbedStream& p : streams) {
        if (!s.empty())
            s += " ";
        s += p.type.substr(0, 1) + ":" + p.codec;
        if (!p.language.empty())
            s += "/" + p.language;
        if (!p.title.empty())
            s += "/\"" + p.title + "\"";
        if (p.isDefault)
            s += "*";
    }
    return s;
}

// The time of times nearest t (times not empty).
double Nearest(const std::vector<double>& times, double t)
{
    return *std::min_element(times.begin(), times.end(),
                             [t](double a, double b) { return std::abs(a - t) < std::abs(b - t); });
}

// "und" says no more than no language at all.
std::string Language(const std::string& tag)
{
    return tag == "und" ? "" : tag;
}

using Case = std::tuple<TrackInputKind, Target>;

class ConvertTracks : public ConvertFixture, public ::testing::WithParamInterface<Case> {};
} // namespace

TEST_P(ConvertTracks, KeepsWhatTheCommandLineKeepsInSyncWithNamesAndReportsTheRest)
{
    const TrackInput& in = MakeTrackInput(std::get<0>(GetParam()));
    const Target& t = std::get<1>(GetParam());
    Open(in.path, t.muxer);
    std::string video, audio;
    DefaultEncoders(video, audio);
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(audio.empty());
    const std::string base = TestDir() + "/tracks_" + in.name + "_" + t.muxer;
    const std::string ours = NewPath("tracks_" + in.name + "_ours." + t.ext);
    ASSERT_EQ(Start(video.c_str(), audio.c_str(), ours), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    const CEngineReport report = m_engine->Report().Get();

    const std::vector<ProbedStream> probed = ProbeStreams(ours);
    const CommandLine cli = RunCommandLine(in, t, video, audio, ShapeOf(probed), base + "_cli");
    ASSERT_FALSE(cli.path.empty()) << "the command line made nothing of " << in.path;
    std::printf("TABLE %s -> %s\n  ours: %s\n  cli:  %s%s\n", in.name.c_str(), t.muxer, Summary(probed).c_str(),
                Summary(cli.streams).c_str(),
                cli.everything ? "" : cli.allAudio ? " (-map 0 refused; picture and sound)" : " (-map 0 refused; one soundtrack)");
    const std::vector<ProbedStream> ourAudio = StreamsOfType(probed, "audio");
    const std::vector<ProbedStream> cliAudio = StreamsOfType(cli.streams, "audio");
    // The names and flags as the input has them.
    const std::vector<ProbedStream> source = ProbeStreams(in.path);
    const std::vector<ProbedStream> inAudio = StreamsOfType(source, "audio");
    const std::vector<ProbedStream> inSubs = StreamsOfType(source, "subtitle");
    ASSERT_EQ(inAudio.size(), in.tones.size());
    ASSERT_EQ(inSubs.size(), static_cast<size_t>(in.subtitles));

    // The soundtracks: all of them in the input's order where the container
    // takes several (ours with the default one first where the container
    // marks none: the command line's file marks none), else the default
    // one; told by their tones.
    std::vector<int> kept;
    if (cli.allAudio)
        for (size_t i = 0; i < in.tones.size(); ++i)
            kept.push_back(static_cast<int>(i));
    else
        kept.push_back(DefaultAudio(in));
    ASSERT_EQ(ourAudio.size(), kept.size());
    ASSERT_EQ(cliAudio.size(), kept.size());
    std::vector<int> ourOrder = kept;
    if (std::none_of(cliAudio.begin(), cliAudio.end(), [](const ProbedStream& p) { return p.isDefault; })) {
        const auto meant = std::find(ourOrder.begin(), ourOrder.end(), DefaultAudio(in));
        if (meant != ourOrder.end())
            std::rotate(ourOrder.begin(), meant, meant + 1);
    }
    const std::vector<double>& tones = in.tones;
    const std::vector<double> flashes = FlashTimes(ours);
    ASSERT_EQ(flashes.size(), in.marks.size());
    const std::vector<double> cliFlashes = FlashTimes(cli.path);
    ASSERT_EQ(cliFlashes.size(), in.marks.size());
    for (size_t k = 0; k < ourOrder.size(); ++k) {
        const double toneHz = in.tones[static_cast<size_t>(ourOrder[k])];
        const ProbedStream& a = inAudio[static_cast<size_t>(ourOrder[k])];
        // The same soundtrack in the command line's file.
        const auto c = static_cast<size_t>(std::find(kept.begin(), kept.end(), ourOrder[k]) - kept.begin());
        SCOPED_TRACE("soundtrack " + std::to_string(k) + " (" + std::to_string(static_cast<int>(toneHz)) + " Hz)");
        EXPECT_EQ(StrongestTone(ours, static_cast<int>(k), tones), toneHz);
        EXPECT_EQ(StrongestTone(cli.path, static_cast<int>(c), tones), toneHz);
        // In sync: a beep with each flash, or at least as near as in the
        // command line's file (AVI stores no timestamps, so the B-frames'
        // and the MP3 encoder's delays show in both files). Low-rate coders
        // (WMA) ring after a beep, in both files: the beep taken is the one
        // nearest the flash.
        const std::vector<double> beeps = BeepTimes(ours, "a:" + std::to_string(k));
        const std::vector<double> cliBeeps = BeepTimes(cli.path, "a:" + std::to_string(c));
        ASSERT_GE(beeps.size(), flashes.size());
        ASSERT_GE(cliBeeps.size(), cliFlashes.size());
        for (size_t m = 0; m < flashes.size(); ++m) {
            const double cliOff = std::abs(Nearest(cliBeeps, cliFlashes[m]) - cliFlashes[m]);
            const double allowed = std::max(kSyncSeconds, cliOff + kSyncSlackSeconds);
            EXPECT_NEAR(Nearest(beeps, flashes[m]), flashes[m], allowed) << "mark " << m;
        }
        // What the command line keeps of its names and flags, we keep.
        if (!Language(cliAudio[c].language).empty()) {
            EXPECT_EQ(Language(ourAudio[k].language), Language(a.language));
        }
        if (!cliAudio[c].title.empty() && cliAudio[c].title == a.title) {
            EXPECT_EQ(ourAudio[k].title, a.title);
        }
        // The default mark where the command line sets it: the input's,
        // else (none marked) on the soundtrack that plays first.
        if (cli.allAudio) {
            EXPECT_EQ(ourAudio[k].isDefault, cliAudio[c].isDefault);
        }
        // Matroska keeps them all.
        if (std::string(t.muxer) == "matroska") {
            EXPECT_EQ(Language(ourAudio[k].language), Language(a.language));
            EXPECT_EQ(ourAudio[k].title, a.title);
            if (std::any_of(inAudio.begin(), inAudio.end(), [](const ProbedStream& p) { return p.isDefault; })) {
                EXPECT_EQ(ourAudio[k].isDefault, a.isDefault);
            }
        }
    }
    const std::vector<ProbedStream> ourVideo = StreamsOfType(probed, "video");
    const std::vector<ProbedStream> cliVideo = StreamsOfType(cli.streams, "video");
    ASSERT_EQ(ourVideo.size(), 1u);
    const std::vector<ProbedStream> inVideo = StreamsOfType(source, "video");
    if (!cliVideo.empty() && !inVideo.empty() && !Language(cliVideo[0].language).empty()) {
        EXPECT_EQ(Language(ourVideo[0].language), Language(inVideo[0].language));
    }

    // Subtitles: as many as the command line's, with the same cues.
    const std::vector<ProbedStream> ourSubs = StreamsOfType(probed, "subtitle");
    const std::vector<ProbedStream> cliSubs = StreamsOfType(ProbeStreams(cli.subtitlePath), "subtitle");
    ASSERT_EQ(ourSubs.size(), static_cast<size_t>(cli.subtitles));
    for (size_t k = 0; k < ourSubs.size(); ++k) {
        SCOPED_TRACE("subtitle track " + std::to_string(k));
        const std::vector<Cue> ourCues = ReadCues(ours, static_cast<int>(k));
        const std::vector<Cue> cliCues = ReadCues(cli.subtitlePath, static_cast<int>(k));
        ASSERT_FALSE(cliCues.empty());
        ASSERT_EQ(ourCues.size(), cliCues.size());
        for (size_t c = 0; c < ourCues.size(); ++c) {
            EXPECT_EQ(ourCues[c].text, cliCues[c].text);
            EXPECT_NEAR(ourCues[c].from, cliCues[c].from, kCueSeconds);
            EXPECT_NEAR(ourCues[c].to, cliCues[c].to, kCueSeconds);
        }
        const ProbedStream& s = inSubs[k];
        if (!Language(cliSubs[k].language).empty()) {
            EXPECT_EQ(Language(ourSubs[k].language), Language(s.language));
        }
        if (!cliSubs[k].title.empty() && cliSubs[k].title == s.title) {
            EXPECT_EQ(ourSubs[k].title, s.title);
        }
        if (std::string(t.muxer) == "matroska" || TimedText(t.muxer)) {
            EXPECT_EQ(ourSubs[k].isDefault, s.isDefault);
        }
    }

    // Fonts go where the command line puts them (Matroska).
    const std::vector<ProbedStream> ourFonts = StreamsOfType(probed, "attachment");
    const std::vector<ProbedStream> cliFonts = StreamsOfType(cli.streams, "attachment");
    EXPECT_EQ(ourFonts.size(), cliFonts.size());
    for (size_t k = 0; k < ourFonts.size() && k < cliFonts.size(); ++k)
        EXPECT_EQ(ourFonts[k].filename, cliFonts[k].filename);

    // What could not go in is said.
    EXPECT_EQ(report.audioLeftOut, static_cast<int>(in.tones.size() - kept.size()));
    EXPECT_EQ(report.subtitlesLeftOut, in.subtitles - static_cast<int>(ourSubs.size()));
    if (report.audioLeftOut > 0 || report.subtitlesLeftOut > 0) {
        EXPECT_EQ(report.container, t.muxer);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertTracks,
                         ::testing::Combine(::testing::ValuesIn(AllTrackInputs()), ::testing::ValuesIn(kTargets)),
                         [](const auto& info) {
                             return MakeTrackInput(std::get<0>(info.param)).name + "_to_" +
                                    std::get<1>(info.param).muxer;
                         });
INSTANTIATE_TEST_SUITE_P(OtherContainers, ConvertTracks,
                         ::testing::Combine(::testing::Values(TrackInputKind::Matroska),
                                            ::testing::ValuesIn(kOtherTargets)),
                         [](const auto& info) { return std::string("mkv_to_") + std::get<1>(info.param).muxer; });

namespace {
// When each packet of the first subtitle track shows, from the file's
// start (muxers of program and transport streams start later than 0).
std::vector<double> SubtitleTimes(const std::string& path)
{
    std::vector<double> times;
    const double start = FileStartTime(path);
    std::string out;
    if (RunCommand("ffprobe -v error -select_streams s:0 -show_entries packet=pts_time -of csv=p=0 " +
                       ShellQuote(path),
                   &out) != 0)
        return times;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line != "N/A")
            times.push_back(std::atof(line.c_str()) - start);
    return times;
}

const Target kBitmapTargets[] = {{"matroska", "mkv"}, {"mp4", "mp4"},  {"mov", "mov"}, {"vob", "vob"},
                                 {"mpeg", "mpg"},     {"mpegts", "ts"}, {"avi", "avi"}};

class BitmapSubtitles : public ConvertFixture, public ::testing::WithParamInterface<Target> {};
} // namespace

// A DVD subtitle track is no text: it goes as it is where the container
// takes its codec, as the command line's -c:s copy does, with the same
// times; elsewhere it is left out and the report says so.
TEST_P(BitmapSubtitles, AreCopiedWhereTheContainerTakesThemAndElseNamed)
{
    const TrackInput& in = MakeTrackInput(TrackInputKind::BitmapSubtitles);
    ASSERT_FALSE(in.path.empty());
    const Target& t = GetParam();
    Open(in.path, t.muxer);
    std::string video, audio;
    DefaultEncoders(video, audio);
    const std::string ours = NewPath(std::string("dvdsub_ours.") + t.ext);
    ASSERT_EQ(Start(video.c_str(), audio.c_str(), ours), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    const CEngineReport report = m_engine->Report().Get();
    const std::string cli = TestDir() + "/dvdsub_cli_" + t.muxer + "." + t.ext;
    const std::vector<ProbedStream> probed = ProbeStreams(ours);
    const std::string codecs = "-c:v " + video + ShapeOf(probed) + " -c:a " + audio + " -c:s copy";
    const bool cliTookAll = RunFfmpeg(in.path, "-map 0", codecs, t.muxer, cli);
    const std::vector<ProbedStream> ourSubs = StreamsOfType(probed, "subtitle");
    const std::vector<ProbedStream> cliSubs =
        cliTookAll ? StreamsOfType(ProbeStreams(cli), "subtitle") : std::vector<ProbedStream>{};
    std::printf("BITMAP %s: ours %zu subtitle track(s), command line %zu%s\n", t.muxer, ourSubs.size(),
                cliSubs.size(), cliTookAll ? "" : " (-map 0 refused)");
    ASSERT_EQ(ourSubs.size(), cliSubs.size());
    EXPECT_EQ(report.subtitlesLeftOut, in.subtitles - static_cast<int>(ourSubs.size()));
    if (report.subtitlesLeftOut > 0) {
        EXPECT_EQ(report.container, t.muxer);
    }
    if (ourSubs.empty())
        return;
    EXPECT_EQ(ourSubs[0].codec, cliSubs[0].codec);
    EXPECT_EQ(Language(ourSubs[0].language), Language(cliSubs[0].language));
    const std::vector<double> ourTimes = SubtitleTimes(ours);
    const std::vector<double> cliTimes = SubtitleTimes(cli);
    ASSERT_EQ(cliTimes.size(), in.cueStarts.size());
    ASSERT_EQ(ourTimes.size(), cliTimes.size());
    for (size_t i = 0; i < ourTimes.size(); ++i)
        EXPECT_NEAR(ourTimes[i], cliTimes[i], kCueSeconds) << "cue " << i;
}

INSTANTIATE_TEST_SUITE_P(Containers, BitmapSubtitles, ::testing::ValuesIn(kBitmapTargets),
                         [](const auto& info) { return std::string(info.param.muxer); });

namespace {
// Where a file ends by its own word (its start and its stated duration),
// in seconds of its timestamps; negative when it says nothing.
double StatedEnd(const std::string& path)
{
    const std::string duration = Probe(path, "format=duration");
    if (duration.empty() || duration == "N/A")
        return -1.0;
    return FileStartTime(path) + std::atof(duration.c_str());
}

const Target kLyingTargets[] = {{"matroska", "mkv"}, {"mp4", "mp4"}, {"mov", "mov"}, {"3gp", "3gp"}};

class LyingSubtitles : public ConvertFixture, public ::testing::WithParamInterface<Target> {};
} // namespace

// Subtitle lines that lie about the film (one of no length, one until ten
// hours, one after the end, lines over each other) neither fail the
// conversion nor make the file outlast its picture and sound: the lines are
// the same as the command line makes of them cut by hand at the film's end
// (overlapping lines as the container keeps them), and the one after the end
// is said to be left out.
TEST_P(LyingSubtitles, EndWithTheFilmAndNeverFailIt)
{
    const TrackInput& in = MakeTrackInput(TrackInputKind::LyingSubtitles);
    ASSERT_FALSE(in.path.empty());
    const Target& t = GetParam();
    Open(in.path, t.muxer);
    std::string video, audio;
    DefaultEncoders(video, audio);
    const std::string ours = NewPath(std::string("lying_ours.") + t.ext);
    ASSERT_EQ(Start(video.c_str(), audio.c_str(), ours), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    const CEngineReport report = m_engine->Report().Get();
    EXPECT_EQ(report.subtitleCuesLeftOut, in.linesAfterTheEnd);

    // As long as its picture and sound, within a frame.
    const double frame = 1.0 / std::atof(Probe(in.path, "stream=r_frame_rate", "v:0").c_str());
    const double pictureEnd = StreamEnd(ours, "v:0");
    const double soundEnd = StreamEnd(ours, "a:0");
    ASSERT_GT(pictureEnd, 0.0);
    ASSERT_GT(soundEnd, 0.0);
    EXPECT_NEAR(StatedEnd(ours), std::max(pictureEnd, soundEnd), frame);

    // The lines as the command line makes them of the film whose lines fit
    // it; and the film as it is, for the record.
    const std::vector<ProbedStream> probed = ProbeStreams(ours);
    const std::string codecs = "-c:v " + video + ShapeOf(probed) + " -c:a " + audio +
                               (TimedText(t.muxer) ? " -c:s mov_text" : " -c:s copy");
    const std::string fitting = TestDir() + "/lying_fitting_cli." + t.ext;
    ASSERT_TRUE(RunFfmpeg(in.fittingPath, "-map 0", codecs, t.muxer, fitting));
    const std::string cli = TestDir() + "/lying_cli." + t.ext;
    const bool cliWent = RunFfmpeg(in.path, "-map 0", codecs, t.muxer, cli);
    const double start = FileStartTime(ours), cliStart = FileStartTime(cli);
    std::printf("LYING %s: ours lasts %.3f s (picture %.3f, sound %.3f); the command line's %s %.3f s (picture %.3f, "
                "sound %.3f)\n",
                t.muxer, StatedEnd(ours) - start, pictureEnd - start, soundEnd - start,
                cliWent ? "lasts" : "fails, what it left lasts", StatedEnd(cli) - cliStart,
                StreamEnd(cli, "v:0") - cliStart, StreamEnd(cli, "a:0") - cliStart);
    const std::vector<Cue> ourCues = ReadCues(ours, 0);
    const std::vector<Cue> fittingCues = ReadCues(fitting, 0);
    ASSERT_FALSE(fittingCues.empty());
    ASSERT_EQ(ourCues.size(), fittingCues.size());
    // A line that ends with the film ends where our picture and sound end,
    // which is within a frame of where the command line's do.
    const double fittingEnd = StatedEnd(fitting) - FileStartTime(fitting);
    for (size_t c = 0; c < ourCues.size(); ++c) {
        EXPECT_EQ(ourCues[c].text, fittingCues[c].text) << "line " << c;
        EXPECT_NEAR(ourCues[c].from, fittingCues[c].from, kCueSeconds) << "line " << c;
        const bool endsWithTheFilm = fittingCues[c].to > fittingEnd - frame;
        EXPECT_NEAR(ourCues[c].to, fittingCues[c].to, endsWithTheFilm ? frame : kCueSeconds) << "line " << c;
        EXPECT_LE(ourCues[c].to, std::max(pictureEnd, soundEnd) - start + kCueSeconds) << "line " << c;
    }
}

// In a film longer than a line is held, the line until ten hours still
// ends with the film (where the film had got when the later lines were
// due); the other lines keep their times where the container keeps them
// over each other (Matroska).
TEST_F(ConvertFixture, LinesLongerThanTheyAreHeldEndWithTheFilm)
{
    const TrackInput& in = MakeTrackInput(TrackInputKind::LyingSubtitles);
    ASSERT_FALSE(in.longPath.empty());
    const std::vector<Cue> source = ReadCues(in.longPath, 0);
    ASSERT_EQ(source.size(), 3u);
    const double frame = 1.0 / std::atof(Probe(in.longPath, "stream=r_frame_rate", "v:0").c_str());
    for (const Target& t : {Target{"matroska", "mkv"}, Target{"mp4", "mp4"}}) {
        SCOPED_TRACE(t.muxer);
        Open(in.longPath, t.muxer);
        std::string video, audio;
        DefaultEncoders(video, audio);
        const std::string ours = NewPath(std::string("lying_long_ours.") + t.ext);
        ASSERT_EQ(Start(video.c_str(), audio.c_str(), ours), 1);
        ASSERT_EQ(Finish(), CRunStatus::Done);
        EXPECT_EQ(m_engine->Report().Get().subtitleCuesLeftOut, 0);
        const double end = std::max(StreamEnd(ours, "v:0"), StreamEnd(ours, "a:0"));
        ASSERT_GT(end, 0.0);
        EXPECT_NEAR(StatedEnd(ours), end, frame);
        const std::vector<Cue> cues = ReadCues(ours, 0);
        ASSERT_EQ(cues.size(), source.size());
        for (size_t c = 0; c < cues.size(); ++c) {
            EXPECT_EQ(cues[c].text, source[c].text) << "line " << c;
            EXPECT_NEAR(cues[c].from, source[c].from, kCueSeconds) << "line " << c;
            EXPECT_LE(cues[c].to, end - FileStartTime(ours) + kCueSeconds) << "line " << c;
            if (std::string(t.muxer) == "matroska" && c > 0) {
                EXPECT_NEAR(cues[c].to, source[c].to, kCueSeconds) << "line " << c;
            }
        }
        std::printf("LYING LONG %s: ours lasts %.3f s; the line until ten hours ends at %.3f s\n", t.muxer,
                    StatedEnd(ours) - FileStartTime(ours), cues[0].to);
    }
}

// A run stopped midway (its input comes through a FIFO that holds back
// the rest of the film): the lines still held, the one until ten hours
// among them, end where its picture and sound end.
TEST_F(ConvertFixture, LinesHeldAtAStopEndWhereTheStoppedFilmEnds)
{
    const TrackInput& in = MakeTrackInput(TrackInputKind::LyingSubtitles);
    ASSERT_FALSE(in.longPath.empty());
    std::ifstream file(in.longPath, std::ios::binary);
    std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(data.empty());
    const std::string fifo = NewFifo("lying_long_half.mkv");
    ASSERT_FALSE(fifo.empty());
    const size_t half = data.size() / 2;
    CFifoWriter writer(fifo, std::move(data), half);
    Open(fifo, "matroska");
    std::string video, audio;
    DefaultEncoders(video, audio);
    const std::string ours = NewPath("lying_stopped.mkv");
    ASSERT_EQ(Start(video.c_str(), audio.c_str(), ours), 1);
    // Bounded: only a hang breaks it.
    const auto start = std::chrono::steady_clock::now();
    // Past the start of the line until ten hours.
    while (!(writer.Stalled() && writer.Unread() == 0 && m_engine->OutputPositionUs() >= 2 * AV_TIME_BASE)) {
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "the conversion never got going";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(m_engine->StopConversion(), 1);
    EXPECT_EQ(m_engine->ConversionStatus(), CRunStatus::Done);
    EXPECT_TRUE(m_notify.WaitFor(WM_CONVERT_FINISHED, 1, 5000));
    const double frame = 1.0 / std::atof(Probe(in.longPath, "stream=r_frame_rate", "v:0").c_str());
    const double end = std::max(StreamEnd(ours, "v:0"), StreamEnd(ours, "a:0"));
    ASSERT_GT(end, 0.0);
    EXPECT_LT(end - FileStartTime(ours), 10.0) << "the run was not stopped midway";
    EXPECT_NEAR(StatedEnd(ours), end, frame);
    const std::vector<Cue> cues = ReadCues(ours, 0);
    ASSERT_FALSE(cues.empty());
    for (const Cue& c : cues)
        EXPECT_LE(c.to, end - FileStartTime(ours) + kCueSeconds) << c.text;
    std::printf("LYING STOPPED matroska: ours lasts %.3f s (picture and sound %.3f s), %zu lines\n",
                StatedEnd(ours) - FileStartTime(ours), end - FileStartTime(ours), cues.size());
}

INSTANTIATE_TEST_SUITE_P(Containers, LyingSubtitles, ::testing::ValuesIn(kLyingTargets),
                         [](const auto& info) { return std::string(info.param.muxer); });

namespace {
const Target kDefaultTargets[] = {{"avi", "avi"}, {"mpegts", "ts"},     {"mpeg", "mpg"},
                                  {"asf", "asf"}, {"matroska", "mkv"}, {"mp4", "mp4"}};

// The soundtrack a player starts with: the one marked default where the
// file marks one, else the first.
int FirstPlayed(const std::string& path)
{
    const std::vector<ProbedStream> audio = StreamsOfType(ProbeStreams(path), "audio");
    for (size_t i = 0; i < audio.size(); ++i)
        if (audio[i].isDefault)
            return static_cast<int>(i);
    return 0;
}

class DefaultSoundtrack : public ConvertFixture, public ::testing::WithParamInterface<Target> {};
} // namespace

// A film whose default soundtrack is not its first: a player of any
// container starts with the default one, as the film means it (the first
// where the container marks none).
TEST_P(DefaultSoundtrack, IsTheOnePlayedFirst)
{
    const TrackInput& in = MakeTrackInput(TrackInputKind::Matroska);
    ASSERT_FALSE(in.path.empty());
    const double meant = in.tones[static_cast<size_t>(DefaultAudio(in))];
    ASSERT_NE(meant, in.tones[0]) << "the film's first soundtrack is its default one";
    const Target& t = GetParam();
    Open(in.path, t.muxer);
    std::string video, audio;
    DefaultEncoders(video, audio);
    const std::string ours = NewPath(std::string("default_ours.") + t.ext);
    ASSERT_EQ(Start(video.c_str(), audio.c_str(), ours), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    const std::vector<ProbedStream> probed = ProbeStreams(ours);
    ASSERT_EQ(StreamsOfType(probed, "audio").size(), in.tones.size());
    const double played = StrongestTone(ours, FirstPlayed(ours), in.tones);
    const std::string cli = TestDir() + "/default_cli." + t.ext;
    const bool cliWent = RunFfmpeg(in.path, "-map 0:v -map 0:a", "-c:v " + video + ShapeOf(probed) + " -c:a " + audio,
                                   t.muxer, cli);
    std::printf("DEFAULT %s: ours plays %.0f Hz first; the command line's -map 0 %.0f Hz%s\n", t.muxer, played,
                cliWent ? StrongestTone(cli, FirstPlayed(cli), in.tones) : 0.0, cliWent ? "" : " (refused)");
    EXPECT_EQ(played, meant);
}

INSTANTIATE_TEST_SUITE_P(Containers, DefaultSoundtrack, ::testing::ValuesIn(kDefaultTargets),
                         [](const auto& info) { return std::string(info.param.muxer); });

LUMATRANS_DISPLAY_TEST_MAIN()
