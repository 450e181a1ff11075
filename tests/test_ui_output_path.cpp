#include "app/output_path.h"

#include <gtest/gtest.h>

#include <set>

namespace {
struct OutputCase {
    const char* input;
    int counter;
    const char* container;
    const char* expected;
};

const OutputCase kOutputCases[] = {
    // The worked examples.
    {"/media/clips/holiday.avi", 0, "asf(asf,wmv,wma格式文件)", "/media/clips/holiday_new_0.asf"},
    {"/media/clips/holiday.avi", 0, "matroska(mkv格式文件)", "/media/clips/holiday_new_0.mkv"},
    {"/media/clips/holiday.avi", 0, "mpegts(ts,m2t,m2ts格式文件)", "/media/clips/holiday_new_0.ts"},
    {"/media/clips/holiday.avi", 3, "psp(mp4,psp格式文件)", "/media/clips/holiday_new_3.mp4"},
    {"/media/clips/holiday.avi", 1, "vcd(dat格式文件)", "/media/clips/holiday_new_1.dat"},
    // No dot: the whole path is the stem.
    {"/media/clips/holiday", 0, "matroska(mkv格式文件)", "/media/clips/holiday_new_0.mkv"},
    // Several dots: only the last one goes.
    {"/media/clips/clip.part1.avi", 0, "matroska(mkv格式文件)", "/media/clips/clip.part1_new_0.mkv"},
    // A dot in a folder name only: the file is still written next to the input.
    {"/media/my.clips/holiday", 0, "matroska(mkv格式文件)", "/media/my.clips/holiday_new_0.mkv"},
    {"/media/my.clips/holiday.avi", 0, "matroska(mkv格式文件)", "/media/my.clips/holiday_new_0.mkv"},
    // A hidden file's leading dot is not an extension.
    {"/home/u/.holiday", 0, "matroska(mkv格式文件)", "/home/u/.holiday_new_0.mkv"},
    {"/home/u/.holiday.avi", 2, "matroska(mkv格式文件)", "/home/u/.holiday_new_2.mkv"},
    {".holiday", 0, "flv(flv格式文件)", ".holiday_new_0.flv"},
    // A relative name, spaces and Chinese characters.
    {"my clip 假日.mov", 0, "mp4(mp4格式文件)", "my clip 假日_new_0.mp4"},
    {"/媒体/片段 一.avi", 12, "rm(rm,ra格式文件)", "/媒体/片段 一_new_12.rm"},
};

class OutputPathTest : public ::testing::TestWithParam<OutputCase> {};
} // namespace

TEST_P(OutputPathTest, Name)
{
    const OutputCase& c = GetParam();
    EXPECT_EQ(OutputPath(c.input, c.counter, c.container), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, OutputPathTest, ::testing::ValuesIn(kOutputCases));

TEST(OutputPath, ExtensionOfEveryContainerAndOddTexts)
{
    const std::pair<const char*, const char*> cases[] = {
        {"asf(asf,wmv,wma格式文件)", "asf"}, {"avi(avi格式文件)", "avi"},
        {"flv(flv格式文件)", "flv"},         {"ipod(m4v,m4a格式文件)", "m4v"},
        {"matroska(mkv格式文件)", "mkv"},    {"mov(mov格式文件)", "mov"},
        {"3gp(3gp格式文件)", "3gp"},         {"mp4(mp4格式文件)", "mp4"},
        {"psp(mp4,psp格式文件)", "mp4"},     {"3g2(3g2格式文件)", "3g2"},
        {"mpeg(mpg,mpeg格式文件)", "mpg"},   {"dvd(dvd格式文件)", "dvd"},
        {"svcd(vob格式文件)", "vob"},        {"vcd(dat格式文件)", "dat"},
        {"vob(vob格式文件)", "vob"},         {"mpegts(ts,m2t,m2ts格式文件)", "ts"},
        {"rm(rm,ra格式文件)", "rm"},         {"swf(swf格式文件)", "swf"},
        // No "(": the text from its start up to the ",".
        {"abc,def", "abc"},
        // Neither "," nor "格", an empty text, a "," before the "(".
        {"abc(def)", ""}, {"", ""}, {"a,b(c格", ""},
    };
    for (const auto& [text, extension] : cases)
        EXPECT_EQ(ContainerExtension(text), extension) << text;
}

TEST(OutputPath, NameBeforeParen)
{
    EXPECT_EQ(NameBeforeParen("mpeg4(MPEG-4 Visual)"), "mpeg4");
    EXPECT_EQ(NameBeforeParen("libx264(libx264 H.264 (AVC))"), "libx264");
    EXPECT_EQ(NameBeforeParen("(x)"), "");
    EXPECT_EQ(NameBeforeParen("no paren"), "");
    EXPECT_EQ(NameBeforeParen(""), "");
}

TEST(OutputPath, ExistingNamesMoveTheCounterToTheFirstFreeNumber)
{
    const std::string input = "/media/clips/holiday.avi";
    const std::string mkv = "matroska(mkv格式文件)";
    std::set<std::string> taken = {"/media/clips/holiday_new_0.mkv", "/media/clips/holiday_new_1.mkv",
                                   "/media/clips/holiday_new_3.mkv", "/media/clips/holiday_new_0.asf"};
    auto exists = [&taken](const std::string& path) { return taken.count(path) > 0; };
    EXPECT_EQ(FirstFreeCounter(input, 0, mkv, exists), 2);
    EXPECT_EQ(FirstFreeCounter(input, 2, mkv, exists), 2);
    EXPECT_EQ(FirstFreeCounter(input, 3, mkv, exists), 4);
    EXPECT_EQ(FirstFreeCounter(input, 0, "asf(asf,wmv,wma格式文件)", exists), 1);
    EXPECT_EQ(FirstFreeCounter(input, 5, mkv, [](const std::string&) { return false; }), 5);
}
