// `cmake --install` into a temporary prefix: the program, a launcher entry
// that desktop-file-validate accepts, the icon in the hicolor theme, and the
// AppStream metainfo that appstreamcli accepts.
#include "tests/support/media.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
// The [Desktop Entry] group's keys.
std::map<std::string, std::string> DesktopKeys(const std::string& path)
{
    std::map<std::string, std::string> keys;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#' && line[0] != '[')
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

class Install : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_prefix = TestDir() + "/prefix with space";
        std::string out;
        s_status = RunCommand("cmake --install " + ShellQuote(LUMATRANS_BUILD_DIR) + " --prefix " +
                                  ShellQuote(s_prefix) + " 2>&1",
                              &out);
        s_log = out;
    }
    static std::string s_prefix;
    static int s_status;
    static std::string s_log;
};
std::string Install::s_prefix;
int Install::s_status = -1;
std::string Install::s_log;
} // namespace

TEST_F(Install, PutsTheProgramUnderThePrefix)
{
    ASSERT_EQ(s_status, 0) << s_log;
    const std::string program = s_prefix + "/bin/lumatrans";
    struct stat st {};
    ASSERT_EQ(stat(program.c_str(), &st), 0) << s_log;
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_EQ(fs::file_size(program), fs::file_size(std::string(LUMATRANS_BUILD_DIR) + "/lumatrans"));
}

TEST_F(Install, LauncherEntryIsValidAndComplete)
{
    ASSERT_EQ(s_status, 0) << s_log;
    const std::string entry = s_prefix + "/share/applications/lumatrans.desktop";
    ASSERT_TRUE(FileExists(entry));
    std::string out;
    EXPECT_EQ(RunCommand("desktop-file-validate " + ShellQuote(entry) + " 2>&1", &out), 0) << out;
    EXPECT_EQ(out, "") << "desktop-file-validate complains";

    auto keys = DesktopKeys(entry);
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "Lumatrans");
    EXPECT_FALSE(keys["Comment"].empty());
    EXPECT_EQ(keys["Exec"], "lumatrans %f");
    EXPECT_EQ(keys["Icon"], "lumatrans");
    EXPECT_EQ(keys["Categories"], "AudioVideo;Video;AudioVideoEditing;");
    // The common video and audio types, each as a whole entry.
    const std::string types = ";" + keys["MimeType"];
    for (const char* type : {"video/mp4", "video/x-msvideo", "video/x-matroska", "video/quicktime", "video/mpeg",
                             "video/x-flv", "video/x-ms-wmv", "video/webm", "audio/mpeg", "audio/x-wav", "audio/ogg",
                             "audio/aac", "audio/flac"})
        EXPECT_NE(types.find(std::string(";") + type + ";"), std::string::npos) << type;
}

TEST_F(Install, IconIsInTheHicolorThemeAsPngsAndSvg)
{
    ASSERT_EQ(s_status, 0) << s_log;
    const std::string theme = s_prefix + "/share/icons/hicolor";
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string dim = std::to_string(size);
        const std::string png = theme + "/" + dim + "x" + dim + "/apps/lumatrans.png";
        ASSERT_TRUE(FileExists(png)) << png;
        // ffprobe reads it as a PNG of that size.
        EXPECT_EQ(Probe(png, "stream=codec_name"), "png") << png;
        EXPECT_EQ(Probe(png, "stream=width"), dim) << png;
        EXPECT_EQ(Probe(png, "stream=height"), dim) << png;
    }
    const std::string svg = theme + "/scalable/apps/lumatrans.svg";
    ASSERT_TRUE(FileExists(svg));
    std::ifstream in(svg);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("<?xml", 0), 0u);
    EXPECT_NE(text.str().find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(text.str().find("</svg>"), std::string::npos);
}

TEST_F(Install, MetainfoIsValidBesideTheLauncherEntry)
{
    ASSERT_EQ(s_status, 0) << s_log;
    const std::string metainfo = s_prefix + "/share/metainfo/io.github.lumatrans.Lumatrans.metainfo.xml";
    ASSERT_TRUE(FileExists(metainfo)) << s_log;
    // The whole installed tree: besides the file's own rules, appstreamcli
    // checks that the launcher entry it names is installed with it.
    std::string out;
    EXPECT_EQ(RunCommand("appstreamcli validate-tree --no-net " + ShellQuote(s_prefix) + " 2>&1", &out), 0) << out;
    std::ifstream in(metainfo);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<launchable type=\"desktop-id\">lumatrans.desktop</launchable>"), std::string::npos);
    EXPECT_NE(text.str().find("<binary>lumatrans</binary>"), std::string::npos);
    // The newest release, the first named, is the project's version.
    const size_t release = text.str().find("<release ");
    ASSERT_NE(release, std::string::npos);
    EXPECT_EQ(text.str().compare(release, std::string("<release version=\"" LUMATRANS_VERSION "\"").size(),
                                 "<release version=\"" LUMATRANS_VERSION "\""),
              0)
        << text.str().substr(release, 60);
}

namespace {
// The text of a gzip file as zcat gives it.
std::string Unzipped(const std::string& path)
{
    std::string text;
    RunCommand("zcat " + ShellQuote(path), &text);
    return text;
}

// Whether a gzip file carries neither a file name nor a time stamp (gzip -n),
// so that the same sources give the same bytes.
bool GzipWithoutNameOrTime(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char head[8] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const bool named = head[3] & 0x08;
    return in && head[0] == 0x1f && head[1] == 0x8b && !named && !head[4] && !head[5] && !head[6] && !head[7];
}
} // namespace

TEST_F(Install, ManualPageRendersWithoutWarnings)
{
    ASSERT_EQ(s_status, 0) << s_log;
    const std::string page = s_prefix + "/share/man/man1/lumatrans.1.gz";
    ASSERT_TRUE(FileExists(page)) << s_log;
    EXPECT_TRUE(GzipWithoutNameOrTime(page));
    std::string warnings;
    EXPECT_EQ(RunCommand("MANWIDTH=80 man --warnings -l " + ShellQuote(page) + " 2>&1 >/dev/null", &warnings), 0);
    EXPECT_EQ(warnings, "") << "man warns";

    std::string shown;
    ASSERT_EQ(RunCommand("MANWIDTH=80 man --nj --nh -l " + ShellQuote(page) + " 2>/dev/null", &shown), 0);
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "ENVIRONMENT", "FILES",
                                "EXIT STATUS", "SEE ALSO"})
        EXPECT_NE(shown.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    for (const char* text : {"play a media file", "--help", "--version", "Lumatrans " LUMATRANS_VERSION})
        EXPECT_NE(shown.find(text), std::string::npos) << text;
}

TEST_F(Install, CopyrightAndChangelogAreWhereDebianLooks)
{
    ASSERT_EQ(s_status, 0) << s_log;
    const std::string doc = s_prefix + "/share/doc/lumatrans";
    std::ifstream copyright(doc + "/copyright");
    std::string first;
    ASSERT_TRUE(std::getline(copyright, first)) << s_log;
    EXPECT_EQ(first, "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");

    const std::string changelog = doc + "/changelog.gz";
    ASSERT_TRUE(FileExists(changelog));
    EXPECT_TRUE(GzipWithoutNameOrTime(changelog));
    EXPECT_EQ(Unzipped(changelog).rfind("lumatrans (" LUMATRANS_VERSION ") ", 0), 0u) << Unzipped(changelog);
}
