#include "tests/support/numbered_pictures.h"
#include "tests/support/media.h"

#include <algorithm>
#include <cstdlib>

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
