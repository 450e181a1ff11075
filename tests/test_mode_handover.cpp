// One run at a time: a start (play or conversion) right after the previous
// run's finished message finds that run's threads joined and its audio
// device closed, and messages carry the number of their run.
#include "tests/support/convert_fixture.h"
#include "tests/support/display_main.h"
#include "tests/support/media.h"

#include <cstdlib>

namespace {
class ModeHandover : public ConvertFixture {};

std::string ShortClip()
{
    return MakeMedia("handover.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=0.8 -f lavfi -i sine=d=0.8 -c:v mpeg4 "
                                     "-c:a mp2");
}
} // namespace

TEST_F(ModeHandover, ConversionRightAfterAPlayRunFindsItEnded)
{
    const std::string input = ShortClip();
    ASSERT_FALSE(input.empty());
    Open(input, "matroska");
    setenv("SDL_DISKAUDIOFILE", (TestDir() + "/handover.raw").c_str(), 1);
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    const uint32_t playRun = m_engine->RunNumber();
    ASSERT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 1, 20000));
    // No pause: the start itself waits for what is left of the play run.
    const std::string out = NewPath("after_play.mkv");
    ASSERT_EQ(Start("mpeg4", "mp2", out), 1);
    EXPECT_FALSE(m_engine->PlayThreadsRecorded());
    EXPECT_FALSE(m_engine->AudioDeviceOpen());
    EXPECT_NE(m_engine->RunNumber(), playRun) << "a late play message can be told from this run";
    EXPECT_EQ(Finish(), CRunStatus::Done);
    EXPECT_NEAR(StreamSpan(out, "v:0"), 0.8, 0.1) << "the conversion read the input from its beginning";
    EXPECT_EQ(m_notify.Params(WM_PLAY_FINISHED), std::vector<uintptr_t>{playRun});

    // And back: play right after the conversion's message plays it all.
    ASSERT_EQ(m_engine->StartPlayback(), 1);
    ASSERT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, 2, 20000));
    m_engine->StopPlayback();
    EXPECT_EQ(m_engine->PresentedPictures(), 20);
}

TEST_F(ModeHandover, ConversionAtOnceAfterAnAudioOnlyPlayRun)
{
    // The audio callback and the conversion thread decode the same audio:
    // the conversion may only start once the callback is gone for good. Run
    // under ThreadSanitizer this shows any overlap; here the converted sound
    // must also be the input's whole sound.
    const std::string input = MakeMedia("handover_audio.mka", "-f lavfi -i sine=f=440:d=0.6 -c:a mp2");
    ASSERT_FALSE(input.empty());
    const double inputSpan = StreamSpan(input, "a:0");
    ASSERT_GT(inputSpan, 0.5);
    Open(input, "matroska");
    setenv("SDL_DISKAUDIOFILE", (TestDir() + "/handover_audio.raw").c_str(), 1);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(m_engine->StartPlayback(), 1);
        ASSERT_TRUE(m_notify.WaitFor(WM_PLAY_FINISHED, round, 20000));
        const std::string out = NewPath("audio_after_play_" + std::to_string(round) + ".mka");
        ASSERT_EQ(Start(nullptr, "mp2", out), 1);
        EXPECT_FALSE(m_engine->AudioDeviceOpen());
        ASSERT_EQ(Finish(), CRunStatus::Done);
        // Within one encoder frame and the 30 ms the timeline allows.
        EXPECT_NEAR(StreamSpan(out, "a:0"), inputSpan, LongestPacket(out, "a:0") + 0.03);
    }
}

int main(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    return RunDisplayTests(argc, argv);
}
