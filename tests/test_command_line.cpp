// The program's command line: what it prints where and the exit status it
// ends with, run as a user runs it, with no display at all; and what a
// command line that starts the dialog hands on to Qt.
#include "app/command_line.h"
#include "tests/support/media.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace {
enum class CStream { Out, Err };

struct CRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built program with args under env (on top of an environment
// without display and locale variables).
CRun RunProgram(const std::string& env, const std::string& args)
{
    const std::string errFile = TestDir() + "/stderr.txt";
    CRun run;
    run.status = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LC_ALL -u LC_MESSAGES -u LANG "
                            "-u LANGUAGE " + env + " " + ShellQuote(LUMATRANS_PROGRAM) + " " + args + " 2>" +
                                ShellQuote(errFile),
                            &run.out);
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
}

size_t Lines(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct CRow {
    const char* env;
    const char* args;
    int status;
    CStream stream;
    // Texts the stream holds (one of them may be empty).
    const char* holds;
    const char* alsoHolds;
};

const CRow kRows[] = {
    // Help and version: stdout, status 0, no display needed.
    {"LC_ALL=C", "--help", 0, CStream::Out, "Usage: lumatrans [OPTION]... [FILE]", "  -v, --version"},
    {"LANG=de_DE.UTF-8", "-h", 0, CStream::Out, "Usage: lumatrans", "  -h, --help"},
    {"LC_ALL=zh_CN.UTF-8", "--help", 0, CStream::Out, "用法：lumatrans [选项] [文件]", "  -v, --version"},
    {"LANG=zh_CN.UTF-8", "-help", 0, CStream::Out, "用法：lumatrans", ""},
    {"LANG=en_US.UTF-8 LC_MESSAGES=zh_TW.UTF-8", "--help", 0, CStream::Out, "用法：lumatrans", ""},
    {"LC_ALL=en_GB.UTF-8 LC_MESSAGES=zh_CN.UTF-8", "--help", 0, CStream::Out, "Usage: lumatrans", ""},
    {"LC_ALL=C", "--help one.mp4 two.mp4", 0, CStream::Out, "Usage: lumatrans", ""},
    {"LC_ALL=C", "--version", 0, CStream::Out, "Lumatrans " LUMATRANS_VERSION "\n", ""},
    {"LC_ALL=zh_CN.UTF-8", "-v", 0, CStream::Out, "Lumatrans " LUMATRANS_VERSION "\n", ""},
    // Mistakes: one line on stderr, status 2, before any display matters.
    {"LC_ALL=C", "--bogus", 2, CStream::Err, "unknown option '--bogus'", "lumatrans --help"},
    {"LC_ALL=C", "-x clip.mp4", 2, CStream::Err, "unknown option '-x'", ""},
    {"LC_ALL=C", "--bogus=1", 2, CStream::Err, "unknown option '--bogus'", ""},
    {"LC_ALL=zh_CN.UTF-8", "--bogus", 2, CStream::Err, "未知选项 “--bogus”", ""},
    {"LC_ALL=C", "--version --bogus", 2, CStream::Err, "unknown option '--bogus'", ""},
    {"LC_ALL=C", "one.mp4 two.mp4", 2, CStream::Err, "only one file", ""},
    {"LC_ALL=C DISPLAY=:0", "one.mp4 -- two.mp4", 2, CStream::Err, "only one file", ""},
    {"LC_ALL=C", "clip.mp4 -platform", 2, CStream::Err, "option '-platform' needs a value", ""},
    {"LC_ALL=C", "--help=yes", 2, CStream::Err, "option '--help' takes no value", ""},
    // No display: one line on stderr, status 1, never Qt's abort.
    {"LC_ALL=C", "", 1, CStream::Err, "no display", "DISPLAY"},
    {"LC_ALL=C", "clip.mp4", 1, CStream::Err, "no display", ""},
    {"LC_ALL=C", "-style fusion clip.mp4", 1, CStream::Err, "no display", ""},
    {"LC_ALL=zh_CN.UTF-8", "clip.mp4", 1, CStream::Err, "没有显示", ""},
    {"LC_ALL=C DISPLAY=:59999", "clip.mp4", 1, CStream::Err, "cannot connect to the X display ':59999'", ""},
    {"LC_ALL=C", "-display :59999 clip.mp4", 1, CStream::Err, "cannot connect to the X display ':59999'", ""},
};
} // namespace

TEST(CommandLine, ArgumentsGiveTheirStatusAndStream)
{
    for (const CRow& row : kRows) {
        SCOPED_TRACE(std::string(row.env) + " lumatrans " + row.args);
        const CRun run = RunProgram(row.env, row.args);
        EXPECT_EQ(run.status, row.status) << "stdout: " << run.out << "\nstderr: " << run.err;
        const std::string& used = row.stream == CStream::Out ? run.out : run.err;
        const std::string& quiet = row.stream == CStream::Out ? run.err : run.out;
        EXPECT_EQ(quiet, "");
        EXPECT_NE(used.find(row.holds), std::string::npos) << used;
        EXPECT_NE(used.find(row.alsoHolds), std::string::npos) << used;
        if (row.stream == CStream::Err) {
            // One line, naming the program.
            EXPECT_EQ(Lines(used), 1u) << used;
            EXPECT_EQ(used.rfind("lumatrans", 0), 0u) << used;
        }
    }
}

TEST(CommandLine, HelpNamesEveryOptionInBothLanguages)
{
    // The same options, and nothing left untranslated in the English one.
    const CRun en = RunProgram("LC_ALL=C", "--help");
    const CRun zh = RunProgram("LC_ALL=zh_CN.UTF-8", "--help");
    for (const char* option : {"-h, --help", "-v, --version", "-display", "-platform", "-style"}) {
        EXPECT_NE(en.out.find(option), std::string::npos) << option;
        EXPECT_NE(zh.out.find(option), std::string::npos) << option;
    }
    EXPECT_NE(en.out, zh.out);
    EXPECT_EQ(Lines(en.out), Lines(zh.out));
    for (unsigned char c : en.out)
        EXPECT_LT(c, 0x80) << en.out;
}

TEST(CommandLine, StartingHandsQtItsOptionsAndTheFile)
{
    CXvfb xvfb;
    ASSERT_TRUE(xvfb.Start(320, 240));
    unsetenv("WAYLAND_DISPLAY");
    struct Case {
        std::vector<const char*> argv;
        std::vector<std::string> qt;
    } cases[] = {
        {{"lumatrans"}, {"lumatrans"}},
        {{"lumatrans", "clip.mp4"}, {"lumatrans", "clip.mp4"}},
        {{"lumatrans", "file:///tmp/a%20b.mp4"}, {"lumatrans", "file:///tmp/a%20b.mp4"}},
        {{"lumatrans", "-style", "fusion", "clip.mp4"}, {"lumatrans", "-style", "fusion", "clip.mp4"}},
        {{"lumatrans", "clip.mp4", "--style=fusion", "--reverse"}, {"lumatrans", "-reverse", "-style", "fusion", "clip.mp4"}},
        {{"lumatrans", "--", "-reverse"}, {"lumatrans", "./-reverse"}},
        {{"lumatrans", "-display", xvfb.Display().c_str(), "/a/clip.mp4"},
         {"lumatrans", "-display", xvfb.Display(), "/a/clip.mp4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(no argument)");
        std::vector<char*> argv;
        for (const char* a : c.argv)
            argv.push_back(const_cast<char*>(a));
        CCommandLine commandLine(static_cast<int>(argv.size()), argv.data());
        ASSERT_EQ(commandLine.Outcome(), CCommandLineOutcome::Run) << commandLine.Text().toStdString();
        EXPECT_EQ(commandLine.QtArguments(), c.qt);
        ASSERT_EQ(commandLine.QtArgc(), static_cast<int>(c.qt.size()));
        for (size_t i = 0; i < c.qt.size(); ++i)
            EXPECT_EQ(commandLine.QtArgv()[i], c.qt[i]);
        EXPECT_EQ(commandLine.QtArgv()[c.qt.size()], nullptr);
    }
}
