#include "tests/support/pacing.h"

#include "tests/support/media.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>

std::vector<int64_t> ProbePictureTimesUs(const std::string& path)
{
    std::string out;
    std::vector<int64_t> times;
    if (RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time -of "
                   "csv=p=0 " +
                       ShellQuote(path),
                   &out) != 0)
        return times;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == ',' || c == '\r'; }),
                   line.end());
        if (line.empty())
            continue;
        times.push_back(line == "N/A" ? -1 : std::llround(std::atof(line.c_str()) * 1e6));
    }
    return times;
}

CFileGrowth::CFileGrowth(std::string path)
    : m_path(std::move(path))
{
    m_thread = std::thread([this] {
        while (!m_stop) {
            struct stat st;
            const long long bytes = stat(m_path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_samples.push_back(Sample{Clock::now(), bytes});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

CFileGrowth::~CFileGrowth()
{
    Stop();
}

void CFileGrowth::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<CFileGrowth::Sample> CFileGrowth::Samples() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_samples;
}

namespace {
int64_t Median(std::vector<int64_t> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

PacingFigures Summarise(const std::vector<int64_t>& late)
{
    PacingFigures f;
    f.compared = static_cast<int>(late.size());
    for (int64_t l : late)
        f.mostAheadUs = std::max(f.mostAheadUs, -l);
    f.medianLateUs = Median(late);
    const size_t tail = std::min<size_t>(late.size(), 25);
    f.medianLateLastUs = Median(std::vector<int64_t>(late.end() - static_cast<long>(tail), late.end()));
    return f;
}

int64_t Us(CFileGrowth::Clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}
} // namespace

PacingFigures PacingAgainstMonotonic(const std::vector<CPresentationLog::Entry>& shown, int64_t startUs,
                                     CFileGrowth::Clock::time_point runStart)
{
    std::vector<int64_t> late;
    for (const auto& e : shown)
        late.push_back(startUs + Us(e.at - runStart) - e.ptsUs);
    return Summarise(late);
}

PacingFigures PacingAgainstAudioFile(const std::vector<CPresentationLog::Entry>& shown, int64_t startUs,
                                     const std::vector<CFileGrowth::Sample>& growth, double bytesPerSecond,
                                     long long skippedBytes)
{
    std::vector<int64_t> late;
    if (bytesPerSecond <= 0)
        return Summarise(late);
    for (const auto& e : shown) {
        auto after = std::lower_bound(growth.begin(), growth.end(), e.at,
                                      [](const CFileGrowth::Sample& s, CFileGrowth::Clock::time_point t) {
                                          return s.at < t;
                                      });
        if (after == growth.end())
            continue;
        // Nothing written yet when the picture went up: the device had not
        // started; there is no sound to compare with.
        if (after == growth.begin() || std::prev(after)->bytes == 0)
            continue;
        const long long played = std::max(0LL, after->bytes - skippedBytes);
        const int64_t position = startUs + std::llround(static_cast<double>(played) / bytesPerSecond * 1e6);
        late.push_back(position - e.ptsUs);
    }
    return Summarise(late);
}

namespace {
bool QuietFrame(const std::string& bytes, size_t at, int frameBytes, unsigned char silence)
{
    for (int i = 0; i < frameBytes; ++i)
        if (static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]) != silence)
            return false;
    return true;
}
} // namespace

long long LeadingSilenceBytes(const std::string& bytes, int frameBytes, unsigned char silence)
{
    size_t at = 0;
    if (frameBytes <= 0)
        return 0;
    while (at + static_cast<size_t>(frameBytes) <= bytes.size() && QuietFrame(bytes, at, frameBytes, silence))
        at += static_cast<size_t>(frameBytes);
    return static_cast<long long>(at);
}

std::vector<long long> SoundOnsets(const std::string& bytes, int frameBytes, unsigned char silence, int gapFrames)
{
    std::vector<long long> onsets;
    if (frameBytes <= 0)
        return onsets;
    int quiet = gapFrames; // the start counts as after a gap
    for (size_t at = 0; at + static_cast<size_t>(frameBytes) <= bytes.size(); at += static_cast<size_t>(frameBytes)) {
        if (QuietFrame(bytes, at, frameBytes, silence)) {
            ++quiet;
            continue;
        }
        if (quiet >= gapFrames)
            onsets.push_back(static_cast<long long>(at));
        quiet = 0;
    }
    return onsets;
}

CFileGrowth::Clock::time_point WrittenAt(const std::vector<CFileGrowth::Sample>& growth, long long offset)
{
    for (const auto& s : growth)
        if (s.bytes > offset)
            return s.at;
    return growth.empty() ? CFileGrowth::Clock::time_point{} : growth.back().at;
}
