#include "tests/support/numbered_pictures.h"
#include "tests/support/media.h"
#include "tests/support/sync_clip.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {
// Seconds of the rows of a ffprobe listing of the first video stream's
// frames, from the file's start.
std::vector<double> FrameTimes(const std::string& path, const std::string& options)
{
    std::string out;
    RunCommand("ffprobe -v error -select_streams v:0 " + options +
                   " -show_entries frame=best_effort_timestamp_time -of csv=p=0 " + ShellQuote(path),
               &out);
    const double start = FileStartTime(path);
    std::vector<double> times;
    std::istringstream rows(out);
    for (std::string row; std::getline(rows, row);)
        if (!row.empty())
            times.push_back(std::atof(row.c_str()) - start);
    return times;
}
} // namespace

std::vector<double> PictureTimes(const std::string& path)
{
    return FrameTimes(path, "");
}

std::vector<double> KeyPictureTimes(const std::string& path)
{
    return FrameTimes(path, "-skip_frame nokey");
}

int PictureShownAt(const std::vector<double>& times, double t)
{
    int shown = -1;
    for (size_t i = 0; i < times.size(); ++i)
        if (times[i] <= t + 1e-6)
            shown = static_cast<int>(i);
    return shown;
}

std::string PictureOf(const std::string& path, int n, const std::string& name)
{
    const std::string png = TestDir() + "/" + name + ".png";
    const std::string cmd = "ffmpeg -nostdin -v error -y -i " + ShellQuote(path) + " -vf 'select=eq(n\\," +
                            std::to_string(n) + ")' -fps_mode passthrough -frames:v 1 " + ShellQuote(png);
    return RunCommand(cmd) == 0 && FileExists(png) ? png : std::string();
}

int NearestPicture(const std::string& picture, const std::string& source, int around, double& psnr, int after)
{
    int best = -1;
    psnr = -1.0;
    for (int n = std::max(0, around - 1); n <= around + after; ++n) {
        const std::string ref = PictureOf(source, n, "ref_" + std::to_string(std::rand()));
        const double p = ref.empty() ? -1.0 : Psnr(picture, ref, "format=yuv420p");
        if (p > psnr) {
            psnr = p;
            best = n;
        }
    }
    return best;
}

double DecodedSoundSeconds(const std::string& path)
{
    const int rate = std::atoi(Probe(path, "stream=sample_rate", "a:0").c_str());
    const int channels = std::atoi(Probe(path, "stream=channels", "a:0").c_str());
    const long long bytes = ReferenceBytes(path, "s16le");
    return rate > 0 && channels > 0 && bytes > 0 ? static_cast<double>(bytes) / (2.0 * channels * rate) : -1.0;
}
