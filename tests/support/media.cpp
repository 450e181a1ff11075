#include "tests/support/media.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {
struct TestFolder {
    std::string path;
    TestFolder()
    {
        char tmpl[] = "/tmp/lumatrans-test-XXXXXX";
        if (const char* made = mkdtemp(tmpl))
            path = made;
    }
    ~TestFolder()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
};
} // namespace

const std::string& TestDir()
{
    static TestFolder folder;
    return folder.path;
}

std::string ShellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

int RunCommand(const std::string& command, std::string* out)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        text.append(buf, n);
    const int status = pclose(pipe);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeMedia(const std::string& fileName, const std::string& ffmpegArgs)
{
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = made.find(fileName);
    if (it != made.end())
        return it->second;
    const std::string path = TestDir() + "/" + fileName;
    const std::string cmd = "ffmpeg -nostdin -y -hide_banner -loglevel error " + ffmpegArgs + " " + ShellQuote(path);
    if (RunCommand(cmd) != 0)
        return {};
    made[fileName] = path;
    return path;
}

double Psnr(const std::string& path, const std::string& source, const std::string& prepare)
{
    std::string out;
    RunCommand("ffmpeg -nostdin -v info -i " + ShellQuote(path) + " -i " + ShellQuote(source) + " -lavfi '[0:v]" +
                   prepare + "[a];[1:v]" + prepare + "[b];[a][b]psnr' -f null - 2>&1",
               &out);
    const size_t at = out.find("average:");
    if (at == std::string::npos)
        return -1.0;
    const std::string value = out.substr(at + 8, out.find(' ', at) - at - 8);
    return value == "inf" ? 100.0 : std::atof(value.c_str());
}

std::string Probe(const std::string& path, const std::string& entries, const std::string& streams)
{
    std::string cmd = "ffprobe -v error ";
    if (!streams.empty())
        cmd += "-select_streams " + streams + " ";
    cmd += "-show_entries " + entries + " -of default=noprint_wrappers=1:nokey=1 " + ShellQuote(path);
    std::string out;
    if (RunCommand(cmd, &out) != 0)
        return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

long long ReferenceBytes(const std::string& path, const char* rawFormat)
{
    std::string out;
    if (RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -map 0:a:0 -f " + rawFormat + " - | wc -c",
                   &out) != 0)
        return -1;
    return std::atoll(out.c_str());
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int CountVideoFrames(const std::string& path)
{
    std::string out;
    if (RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of "
                   "default=noprint_wrappers=1:nokey=1 " +
                       ShellQuote(path),
                   &out) != 0)
        return -1;
    return std::atoi(out.c_str());
}

int CliDecodedPictures(const std::string& path)
{
    // framecrc writes one line per picture, and comments starting with '#'.
    std::string out;
    if (RunCommand("ffmpeg -nostdin -v quiet -i " + ShellQuote(path) + " -map 0:v:0 -vsync passthrough -f framecrc -",
                   &out) != 0)
        return -1;
    int pictures = 0;
    for (size_t line = 0; line < out.size(); line = out.find('\n', line) + 1) {
        pictures += out[line] != '#' && out[line] != '\n';
        if (out.find('\n', line) == std::string::npos)
            break;
    }
    return pictures;
}

std::string CutShort(const std::string& src, const std::string& fileName, double share)
{
    std::ifstream in(src, std::ios::binary);
    if (src.empty() || !in)
        return {};
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string path = TestDir() + "/" + fileName;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(static_cast<double>(bytes.size()) * share));
    return out ? path : std::string();
}
