#pragma once
// An engine with a video area under the test's own Xvfb, ready to open an
// input and convert it; plus readers of converted files through ffprobe.
#include "engine/media_engine.h"
#include "tests/support/engine_area.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

// Statuses by their number in test messages.
inline void PrintTo(CRunStatus status, std::ostream* os)
{
    *os << "CRunStatus " << static_cast<int>(status);
}

class ConvertFixture : public EngineWithArea<::testing::Test, 320, 240, 10> {
protected:
    // Opens input and chooses muxer; asserts both worked.
    void Open(const std::string& input, const char* muxer);
    // Starts a conversion; the result of StartConversion.
    int Start(const char* video, const char* audio, const std::string& output);
    // Waits for the finished message of the conversion begun last, joins
    // its thread and returns its exit status (none on a time-out).
    std::optional<CRunStatus> Finish(int timeoutMs = 240000);
    // The first encoder of each list for the chosen muxer (its defaults);
    // audio is empty when the muxer lists no audio encoder.
    void DefaultEncoders(std::string& video, std::string& audio);
    // A path in the test folder that does not exist yet.
    std::string NewPath(const std::string& name);

    int m_finishedBefore = 0;
};

// Time from the first packet's start to the last packet's end of one
// stream, in seconds, by ffprobe; negative when it cannot be read.
double StreamSpan(const std::string& path, const std::string& stream);
// Where the latest packet of one stream ends, in seconds of the file's
// timestamps (a packet without a pts by its dts); negative when it cannot
// be read.
double StreamEnd(const std::string& path, const std::string& stream);
// The longest packet of a stream, in seconds (an encoder frame for audio).
double LongestPacket(const std::string& path, const std::string& stream);
// Whether ffprobe decodes the whole file without a single error message.
bool DecodesCleanly(const std::string& path);
