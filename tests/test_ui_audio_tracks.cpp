// Choosing the soundtrack while playing: a film with two soundtracks, each
// a tone that steps up every second (so the sound says where in the film
// it is), plays its default one; A switches to the other at the position
// the run plays, and the bottom line names it. What is heard is what SDL's
// disk audio driver wrote, at the device's real pace.
#include "app/lumatrans_dlg.h"
#include "app/resource.h"
#include "tests/support/device_sound.h"
#include "tests/support/media.h"
#include "tests/support/qt_display_main.h"
#include "tests/support/ui_helpers.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
// Track k's tone during second s of the film.
constexpr double kEnglishBase = 300, kChineseBase = 1500, kStep = 100;
constexpr int kSeconds = 10;

// The English soundtrack's shape: like the Chinese one's, or another rate
// and channel count (a film's stereo commentary beside its 5.1 sound), so
// that the switch hands the device samples of another shape.
struct Shape {
    const char* name;
    const char* englishArgs; // aevalsrc options after the expression
};
const Shape kShapes[] = {{"same", ":s=44100:d=10"}, {"other", ":s=22050:c=5.1:d=10"}};

std::string TwoSoundtracks(const Shape& shape)
{
    return MakeMedia(std::string("two_soundtracks_") + shape.name + ".mkv",
                     std::string("-f lavfi -i testsrc=size=160x120:rate=25:duration=10 "
                                 "-f lavfi -i \"aevalsrc='0.4*sin(2*PI*(300+100*floor(t))*t)'") +
                         shape.englishArgs +
                         "\" "
                         "-f lavfi -i \"aevalsrc='0.4*sin(2*PI*(1500+100*floor(t))*t)':s=44100:d=10\" "
                         "-map 0 -map 1 -map 2 -c:v mpeg4 -q:v 5 -c:a aac "
                         "-metadata:s:a:0 language=eng -metadata:s:a:0 title=English "
                         "-metadata:s:a:1 language=chi -metadata:s:a:1 title=国语 "
                         "-disposition:a:0 0 -disposition:a:1 default");
}

// The tone of the two tracks' steps strongest in a stretch of samples:
// (track, second), or (-1, -1) for none.
std::pair<int, int> ToneIn(const std::vector<double>& mono, size_t from, size_t count, int rate)
{
    std::pair<int, int> best{-1, -1};
    double bestPower = 0;
    for (int track = 0; track < 2; ++track) {
        for (int second = 0; second < kSeconds; ++second) {
            const double hz = (track == 0 ? kEnglishBase : kChineseBase) + kStep * second;
            const double k = 2.0 * std::cos(2.0 * M_PI * hz / rate);
            double s1 = 0, s2 = 0;
            for (size_t i = from; i < from + count; ++i) {
                const double s0 = mono[i] + k * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
            if (power > bestPower) {
                bestPower = power;
                best = {track, second};
            }
        }
    }
    return best;
}

class AudioTracks : public ShownDialog, public ::testing::WithParamInterface<Shape> {};
} // namespace

TEST_P(AudioTracks, AKeySwitchesTheHeardSoundtrackAtThePlayedPositionAndNamesIt)
{
    const std::string clip = TwoSoundtracks(GetParam());
    ASSERT_FALSE(clip.empty());
    const std::string heard = TestDir() + "/two_soundtracks_" + GetParam().name + ".raw";
    std::remove(heard.c_str());
    setenv("SDL_DISKAUDIOFILE", heard.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY"); // real pace
    CMediaEngine& engine = Dlg().m_engine;
    Dlg().SetOpenChooser([clip] { return clip; });
    Control<QPushButton>(Dlg(), IDC_OPEN)->click();
    ASSERT_EQ(engine.AudioTracks().size(), 2u);
    EXPECT_EQ(engine.PlayedAudioTrack(), 1); // the default one
    Tick(Dlg(), false, false);
    Control<QPushButton>(Dlg(), IDC_START)->click();
    ASSERT_TRUE(engine.Playing());
    const SDL_AudioSpec spec = engine.AudioDeviceSpec();

    // Into the third second, then A.
    ASSERT_TRUE(WaitUntil([&] { return engine.PlayPositionUs() >= 2300000; }, 30000));
    const int64_t pressedAtUs = engine.PlayPositionUs();
    QTest::keyClick(&Dlg(), Qt::Key_A);
    EXPECT_EQ(engine.PlayedAudioTrack(), 0);
    EXPECT_EQ(Dlg().StatusLine(), QString::fromUtf8("音轨 1/2：eng English"));
    ASSERT_TRUE(WaitUntil([&] { return engine.PlaySeeksDone() >= 1; }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return engine.PlayPositionUs() >= pressedAtUs + 2000000; }, 30000));
    Control<QPushButton>(Dlg(), IDC_STOP)->click();
    ASSERT_FALSE(engine.Playing());
    // Without a run the input's own soundtrack is the one played again.
    EXPECT_EQ(engine.PlayedAudioTrack(), 1);

    const std::vector<double> samples =
        SoundSamples(ReadWholeFile(heard), spec.format, spec.channels, spec.silence);
    std::vector<double> mono;
    for (size_t i = 0; i < samples.size(); i += spec.channels)
        mono.push_back(samples[i]);
    const size_t window = static_cast<size_t>(spec.freq / 10);
    ASSERT_GT(mono.size(), window * 20);
    // The Chinese soundtrack until the switch, then the English one from
    // where the run was, stepping on second by second; never back.
    std::vector<std::pair<int, int>> tones;
    for (size_t at = 0; at + window <= mono.size(); at += window)
        tones.push_back(ToneIn(mono, at, window, spec.freq));
    size_t firstEnglish = tones.size();
    for (size_t i = 0; i < tones.size(); ++i)
        if (tones[i].first == 0) {
            firstEnglish = i;
            break;
        }
    ASSERT_LT(firstEnglish, tones.size()) << "the English soundtrack was never heard";
    ASSERT_GT(firstEnglish, 10u) << "the Chinese soundtrack did not play first";
    for (size_t i = 0; i < firstEnglish; ++i)
        EXPECT_EQ(tones[i].first, 1) << "window " << i;
    for (size_t i = firstEnglish; i < tones.size(); ++i)
        EXPECT_EQ(tones[i].first, 0) << "window " << i;
    const int pressedSecond = static_cast<int>(pressedAtUs / 1000000);
    EXPECT_NEAR(tones[firstEnglish - 1].second, pressedSecond, 1);
    EXPECT_NEAR(tones[firstEnglish].second, pressedSecond, 1);
    EXPECT_GE(tones.back().second, pressedSecond + 1);
}

INSTANTIATE_TEST_SUITE_P(Shapes, AudioTracks, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

int main(int argc, char** argv)
{
    // The sound goes where the test can hear it.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    ::testing::AddGlobalTestEnvironment(new CQtEnvironment);
    return RunDisplayTests(argc, argv);
}
