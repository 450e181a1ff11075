#include "tests/support/copied_packets.h"
#include "tests/support/media.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {
// a / denA == b / denB
bool SameTime(long long a, long long denA, long long b, long long denB)
{
    return static_cast<__int128>(a) * denB == static_cast<__int128>(b) * denA;
}
} // namespace

std::vector<ListedPacket> StreamPackets(const std::string& path, const std::string& stream)
{
    std::string out;
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -map " + stream + " -c copy -f framemd5 - 2>/dev/null",
               &out);
    std::vector<ListedPacket> packets;
    long long tbNum = 0, tbDen = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#tb 0:", 0) == 0) {
            std::sscanf(line.c_str(), "#tb 0: %lld/%lld", &tbNum, &tbDen);
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream f(line);
        std::string stream, dts, pts, duration, size, hash;
        std::getline(f, stream, ',');
        std::getline(f, dts, ',');
        std::getline(f, pts, ',');
        std::getline(f, duration, ',');
        std::getline(f, size, ',');
        std::getline(f, hash, ','); // packet side data, which containers keep or not, follows
        packets.push_back({std::stoll(dts) * tbNum, std::stoll(pts) * tbNum, std::stoll(duration) * tbNum, tbDen,
                           size, hash});
    }
    return packets;
}

std::vector<ListedPacket> VideoPackets(const std::string& path)
{
    return StreamPackets(path, "0:v:0");
}

void ExpectSamePackets(const std::string& ours, const std::string& reference, const std::string& ourStream,
                       const std::string& referenceStream)
{
    const std::vector<ListedPacket> got = StreamPackets(ours, ourStream);
    const std::vector<ListedPacket> want = StreamPackets(reference, referenceStream);
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const ListedPacket& g = got[i];
        const ListedPacket& w = want[i];
        EXPECT_TRUE(SameTime(g.ptsNum, g.den, w.ptsNum, w.den))
            << "pts of packet " << i << ": " << g.ptsNum << "/" << g.den << " against " << w.ptsNum << "/" << w.den;
        EXPECT_TRUE(SameTime(g.dtsNum, g.den, w.dtsNum, w.den)) << "dts of packet " << i;
        EXPECT_TRUE(SameTime(g.durationNum, g.den, w.durationNum, w.den)) << "duration of packet " << i;
        EXPECT_EQ(g.size, w.size) << "packet " << i;
        EXPECT_EQ(g.hash, w.hash) << "packet " << i;
    }
}

std::string StreamFields(const std::string& path, const std::string& entries, const std::string& stream)
{
    const std::string text = Probe(path, entries, stream);
    const size_t half = text.size() / 2;
    if (text.size() % 2 == 1 && text[half] == '\n' && text.compare(0, half, text, half + 1, half) == 0)
        return text.substr(0, half);
    return text;
}

std::string PictureFields(const std::string& path, const std::string& entries)
{
    return StreamFields(path, entries, "v:0");
}
