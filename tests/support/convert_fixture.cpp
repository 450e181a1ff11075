#include "tests/support/convert_fixture.h"
#include "tests/support/media.h"

#include <vector>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

void ConvertFixture::Open(const std::string& input, const char* muxer)
{
    ASSERT_FALSE(input.empty()) << "the input could not be generated";
    ASSERT_TRUE(m_engine->OpenInput(input))
        << input << ": reason " << static_cast<int>(m_engine->Report().Get().reason) << " "
        << m_engine->Report().Get().subject << " " << m_engine->Report().Get().ffmpegText;
    ASSERT_EQ(m_engine->FindOutputFormat(muxer), 1) << muxer;
}

int ConvertFixture::Start(const char* video, const char* audio, const std::string& output)
{
    m_finishedBefore = m_notify.Count(WM_CONVERT_FINISHED);
    return m_engine->StartConversion(video, audio, output);
}

std::optional<CRunStatus> ConvertFixture::Finish(int timeoutMs)
{
    if (!m_notify.WaitFor(WM_CONVERT_FINISHED, m_finishedBefore + 1, timeoutMs))
        return std::nullopt;
    EXPECT_EQ(m_engine->StopConversion(), 1);
    return m_engine->ConversionStatus();
}

std::string ConvertFixture::NewPath(const std::string& name)
{
    const std::string path = TestDir() + "/" + name;
    unlink(path.c_str());
    return path;
}

namespace {
// pts_time,duration_time rows of a stream's packets; with orDts, a packet
// without a pts by its dts (AVI stores no pts).
std::vector<std::pair<double, double>> Packets(const std::string& path, const std::string& stream, bool orDts = false)
{
    std::string out;
    const std::string cmd = "ffprobe -v error -select_streams " + stream + " -show_entries packet=pts_time," +
                            (orDts ? "dts_time," : "") + "duration_time -of csv=p=0 " + ShellQuote(path);
    std::vector<std::pair<double, double>> rows;
    if (RunCommand(cmd, &out) != 0)
        return rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        std::string pts = line.substr(0, comma);
        if (orDts) {
            const size_t next = line.find(',', comma + 1);
            if (next == std::string::npos)
                continue;
            if (pts.empty() || pts == "N/A")
                pts = line.substr(comma + 1, next - comma - 1);
            comma = next;
        }
        const std::string dur = line.substr(comma + 1);
        if (pts.empty() || pts == "N/A")
            continue;
        rows.emplace_back(std::atof(pts.c_str()), dur.empty() || dur == "N/A" ? 0.0 : std::atof(dur.c_str()));
    }
    return rows;
}
} // namespace

double StreamSpan(const std::string& path, const std::string& stream)
{
    const auto rows = Packets(path, stream);
    if (rows.empty())
        return -1.0;
    double first = rows[0].first, last = rows[0].first + rows[0].second;
    for (const auto& [pts, dur] : rows) {
        first = std::min(first, pts);
        last = std::max(last, pts + dur);
    }
    return last - first;
}

double StreamEnd(const std::string& path, const std::string& stream)
{
    const auto rows = Packets(path, stream, true);
    if (rows.empty())
        return -1.0;
    double last = rows[0].first + rows[0].second;
    for (const auto& [pts, dur] : rows)
        last = std::max(last, pts + dur);
    return last;
}

double LongestPacket(const std::string& path, const std::string& stream)
{
    double longest = 0.0;
    for (const auto& row : Packets(path, stream))
        longest = std::max(longest, row.second);
    return longest;
}

bool DecodesCleanly(const std::string& path)
{
    std::string out;
    const int status =
        RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -f null - 2>&1", &out);
    if (status != 0 || !out.empty())
        ADD_FAILURE() << path << ": " << out;
    return status == 0 && out.empty();
}

void ConvertFixture::DefaultEncoders(std::string& video, std::string& audio)
{
    std::vector<std::string> vTexts, aTexts;
    std::vector<uint32_t> vIds, aIds;
    ASSERT_EQ(m_engine->ListEncoders(vTexts, vIds, aTexts, aIds), 1);
    ASSERT_FALSE(vTexts.empty());
    video = vTexts[0].substr(0, vTexts[0].find('('));
    audio = aTexts.empty() ? std::string() : aTexts[0].substr(0, aTexts[0].find('('));
}
