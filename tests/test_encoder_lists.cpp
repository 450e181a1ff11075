// The container's encoder lists worked out ahead on a thread of their own:
// the same lists as worked out on the spot, for every container, whichever
// comes first; and the trial encodes behind them print nothing on the
// terminal (libx265 writes a banner of its own).
#include "convert/container_list.h"
#include "convert/encoder_lists.h"
#include "engine/engine_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

// First in this program: no trial has been made yet.
TEST(EncoderLists, TrialEncodesPrintNothingOnTheTerminal)
{
    ASSERT_NE(avcodec_find_encoder_by_name("libx265"), nullptr) << "this build has no libx265 to try";
    // FFmpeg's own log is the engine's to keep, as in the program.
    CaptureFFmpegLog();
    const std::string path = "/tmp/lumatrans-stderr-" + std::to_string(getpid());
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(saved, 0);
    ASSERT_GE(file, 0);
    dup2(file, STDERR_FILENO);
    close(file);
    size_t listed = 0;
    for (const char* muxer : {"matroska", "mp4", "avi"})
        listed += ListEncodersFor(FindMuxer(muxer)).videoTexts.size();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::ifstream in(path);
    const std::string printed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    EXPECT_GT(listed, 0u);
    EXPECT_EQ(printed, "");
}

TEST(EncoderLists, WorkedOutAheadAsOnTheSpotForEveryContainer)
{
    const std::vector<std::string> muxers = ContainerMuxerNames();
    ASSERT_EQ(muxers.size(), 18u);
    CEncoderListCache cache(muxers);
    // Asked for in the opposite order to the cache's own: some are
    // answered from it, some worked out by the asking thread meanwhile.
    for (auto it = muxers.rbegin(); it != muxers.rend(); ++it) {
        SCOPED_TRACE(*it);
        EncoderLists ahead;
        ASSERT_TRUE(cache.Lists(*it, ahead));
        const EncoderLists spot = ListEncodersFor(FindMuxer(*it));
        EXPECT_EQ(ahead.videoTexts, spot.videoTexts);
        EXPECT_EQ(ahead.videoIds, spot.videoIds);
        EXPECT_EQ(ahead.audioTexts, spot.audioTexts);
        EXPECT_EQ(ahead.audioIds, spot.audioIds);
        EXPECT_FALSE(ahead.videoTexts.empty());
    }
    EncoderLists none;
    EXPECT_FALSE(cache.Lists("no-such-muxer", none));
    cache.WaitUntilReady();
}
