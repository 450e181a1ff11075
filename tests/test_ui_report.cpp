// What the dialog says and shows beyond its controls: the bottom line for
// every kind of failure and ending, the progress in the title, files given
// on the command line or dropped, and the context menu over the video area.
#include "app/lumatrans_app.h"
#include "app/lumatrans_dlg.h"
#include "app/report_line.h"
#include "app/resource.h"
#include "tests/support/damaged_media.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/media.h"
#include "tests/support/qt_display_main.h"
#include "tests/support/ui_helpers.h"
#include "tests/support/x11_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <iterator>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
const QString kNormal = QString::fromUtf8(kNormalStatusText);

std::string CopyInto(const std::string& src, const std::string& folder, const std::string& name)
{
    if (src.empty())
        return {};
    fs::create_directories(folder);
    const std::string path = folder + "/" + name;
    fs::copy_file(src, path, fs::copy_options::overwrite_existing);
    return path;
}

std::string Clip(const std::string& folderName, int seconds, const char* size = "320x240")
{
    const std::string name = "clip_" + std::to_string(seconds) + "_" + size + ".avi";
    const std::string src = MakeMedia(name, std::string("-f lavfi -i testsrc=size=") + size +
                                                ":rate=25:duration=" + std::to_string(seconds) +
                                                " -f lavfi -i sine=duration=" + std::to_string(seconds) +
                                                " -c:v mpeg4 -q:v 10 -c:a mp2");
    return CopyInto(src, TestDir() + "/" + folderName, "clip.avi");
}

// Picks the entry of an encoder list whose name is name; false when absent.
bool ChooseEncoder(CLumatransDlg& dlg, int id, const char* name)
{
    auto* combo = Control<QComboBox>(dlg, id);
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(QString::fromLatin1(name) + QLatin1Char('('))) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void Open(CLumatransDlg& dlg, const std::string& path)
{
    dlg.SetOpenChooser([path]() -> std::optional<std::string> { return path; });
    Control<QPushButton>(dlg, IDC_OPEN)->click();
}

void Click(CLumatransDlg& dlg, int id)
{
    Control<QPushButton>(dlg, id)->click();
}

bool Running(const CLumatransDlg& dlg)
{
    return !dlg.GetDlgItem(IDC_OPEN)->isEnabled();
}

bool WaitForIdle(CLumatransDlg& dlg, int timeoutMs = 120000)
{
    return WaitUntil([&dlg] { return !Running(dlg); }, timeoutMs);
}

// With LUMATRANS_SCREENSHOT_DIR set, saves what the X server shows of the
// dialog (SDL's pictures included) for a person to look at.
void SaveScreenshot(const CLumatransDlg& dlg, const char* name)
{
    const char* dir = std::getenv("LUMATRANS_SCREENSHOT_DIR");
    if (!dir || !*dir)
        return;
    // Let Qt paint what changed first.
    QTest::qWait(300);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QString path = QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromLatin1(name);
    if (screen && screen->grabWindow(dlg.winId()).save(path))
        std::printf("[ note ] screenshot %s, title \"%s\"\n", path.toLocal8Bit().constData(),
                    dlg.windowTitle().toStdString().c_str());
}

QString PathText(const CLumatransDlg& dlg)
{
    return Control<QLineEdit>(dlg, IDC_INPUT_PATH)->text();
}

class Report : public ShownDialog {};

// The percentage in a converting title, or -1.
int PercentOf(const QString& title)
{
    static const QRegularExpression re(QString::fromUtf8(" — ([0-9]+)%"));
    const QRegularExpressionMatch m = re.match(title);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
} // namespace

TEST(ReportLine, EveryReasonHasItsOwnLine)
{
    // Each reason gives a line of its own, never the normal text, and the
    // subject and FFmpeg's words appear where the reason has them.
    std::set<QString> lines;
    for (int r = static_cast<int>(CReason::OpenNoVideoArea); r <= static_cast<int>(CReason::PlayFailed); ++r) {
        CEngineReport report;
        report.reason = static_cast<CReason>(r);
        report.subject = "/tmp/out/x_new_0.mkv";
        report.ffmpegText = "Some FFmpeg reason";
        report.atUs = 4'200'000;
        const QString line = ReportLine(report);
        EXPECT_NE(line, kNormal) << r;
        EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << r;
        lines.insert(line);
    }
    EXPECT_EQ(lines.size(), static_cast<size_t>(CReason::PlayFailed) - static_cast<size_t>(CReason::OpenNoVideoArea) + 1);
    EXPECT_EQ(ReportLine(CEngineReport{}), kNormal);

    CEngineReport damaged{CReason::ConvertDamagedInput, "", "Invalid data", 4'200'000, CRunStatus::InputFailed};
    EXPECT_TRUE(ReportLine(damaged).contains(QStringLiteral("0:04"))) << ReportLine(damaged).toStdString();
    // After a failure the line says what became of the file.
    CEngineReport kept{CReason::ConvertError, "/x/out.mkv", "", 50'000'000, CRunStatus::EncoderFailed, COutputLeft::Kept, 42'000'000};
    EXPECT_TRUE(ReportLine(kept).endsWith(QString::fromUtf8("文件已保留（到 0:42 处）"))) << ReportLine(kept).toStdString();
    CEngineReport removed{CReason::ConvertDiskFull, "/x/out.mkv", "", 50'000'000, CRunStatus::WriteFailed, COutputLeft::Removed, 0};
    EXPECT_TRUE(ReportLine(removed).endsWith(QString::fromUtf8("未完成的文件已删除"))) << ReportLine(removed).toStdString();
    CEngineReport finished{CReason::ConvertFinished, "/a b/假日_new_0.mp4", "", 0, CRunStatus::Done};
    EXPECT_TRUE(ReportLine(finished).endsWith(QString::fromUtf8("假日_new_0.mp4")));
    EXPECT_FALSE(ReportLine(finished).contains(QStringLiteral("/a b")));
}

TEST(ReportLine, TracksTheContainerCannotHoldAreNamedAfterHowTheConversionEnded)
{
    CEngineReport r{CReason::ConvertFinished, "/x/film_new_0.avi", "", 0, CRunStatus::Done};
    r.container = "avi";
    r.subtitlesLeftOut = 2;
    EXPECT_EQ(ReportLine(r), QString::fromUtf8("转换完成：film_new_0.avi；2 条字幕未保留：avi 无法容纳"));
    r.container = "flv";
    r.subtitlesLeftOut = 1;
    r.audioLeftOut = 1;
    EXPECT_EQ(ReportLine(r),
              QString::fromUtf8("转换完成：film_new_0.avi；1 条音轨未保留：flv 无法容纳；1 条字幕未保留：flv 无法容纳"));
    r.reason = CReason::ConvertStopped;
    r.audioLeftOut = 3;
    r.subtitlesLeftOut = 0;
    EXPECT_TRUE(ReportLine(r).endsWith(QString::fromUtf8("；3 条音轨未保留：flv 无法容纳"))) << ReportLine(r).toStdString();
    // The engine's end of a conversion carries the counts to the line.
    CMediaEngine engine;
    BeginReport(engine.Record());
    CConversionEnd end;
    end.outputPath = "/x/film_new_0.avi";
    end.subtitlesLeftOut = 2;
    end.subtitleCuesLeftOut = 4;
    end.container = "avi";
    ReportConversionEnd(engine.Record(), end);
    EXPECT_EQ(ReportLine(engine.Report().Get()),
              QString::fromUtf8("转换完成：film_new_0.avi；2 条字幕未保留：avi 无法容纳；4 行字幕未保留：时间不合"));
}

// The sound's Copy entry converted the soundtracks that could not go as
// they are: the line names them by their numbers, the encoder and why.
TEST(ReportLine, SoundtracksACopyConvertedAreNamed)
{
    CEngineReport r{CReason::ConvertFinished, "/x/film_new_0.mp4", "", 0, CRunStatus::Done};
    r.container = "mp4";
    r.audioConverted = {2};
    r.audioConvertedTo = "aac";
    EXPECT_EQ(ReportLine(r), QString::fromUtf8("转换完成：film_new_0.mp4；第 2 条音轨已转换为 aac：mp4 无法保持原样"));
    r.audioConverted = {1, 3};
    r.audioLeftOut = 1;
    EXPECT_EQ(ReportLine(r), QString::fromUtf8("转换完成：film_new_0.mp4；2 条音轨（第 1、3 条）已转换为 aac：mp4 "
                                               "无法保持原样；1 条音轨未保留：mp4 无法容纳"));
    r.audioLeftOut = 0;
    r.audioConverted = {1};
    r.audioCopyTried = false;
    EXPECT_EQ(ReportLine(r),
              QString::fromUtf8("转换完成：film_new_0.mp4；第 1 条音轨已转换为 aac：管道输入无法试出能否保持原样"));
    // None converted: nothing is said.
    r.audioConverted.clear();
    EXPECT_EQ(ReportLine(r), QString::fromUtf8("转换完成：film_new_0.mp4"));
    // The engine's end of a conversion carries them to the line.
    CMediaEngine engine;
    BeginReport(engine.Record());
    CConversionEnd end;
    end.outputPath = "/x/film_new_0.mp4";
    end.container = "mp4";
    end.audioConverted = {2, 3};
    end.audioConvertedTo = "aac";
    end.audioCopyTried = false;
    ReportConversionEnd(engine.Record(), end);
    EXPECT_EQ(ReportLine(engine.Report().Get()),
              QString::fromUtf8("转换完成：film_new_0.mp4；2 条音轨（第 2、3 条）已转换为 aac：管道输入无法试出能否保持原样"));
}

TEST(ReportLine, ConversionEndStatusesMapToReasons)
{
    CMediaEngine engine;
    using S = CRunStatus;
    struct Row {
        CRunStatus status;
        bool stopAsked;
        int writeError;
        CReason expected;
    } rows[] = {
        {S::Done, false, 0, CReason::ConvertFinished},
        {S::Done, true, 0, CReason::ConvertStopped},
        {S::WriteFailed, false, AVERROR(ENOSPC), CReason::ConvertDiskFull},
        {S::TrailerFailed, false, AVERROR(ENOSPC), CReason::ConvertDiskFull},
        {S::WriteFailed, false, AVERROR(EIO), CReason::ConvertWriteFailed},
        {S::InputFailed, false, 0, CReason::ConvertDamagedInput},
        {S::StepFailed, false, 0, CReason::ConvertError},
        {S::EncoderFailed, false, 0, CReason::ConvertError},
        {S::WriteFailed, false, 0, CReason::ConvertError},
        {S::TrailerFailed, false, 0, CReason::ConvertError},
        {S::DisplayScaleFailed, false, 0, CReason::ConvertError},
        {S::DisplayFailed, false, 0, CReason::ConvertError},
        {S::NothingWritten, false, 0, CReason::ConvertError},
    };
    std::set<QString> errorLines;
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.status));
        BeginReport(engine.Record());
        CConversionEnd end;
        end.status = row.status;
        end.outputPath = "/x/out.mkv";
        end.stopAsked = row.stopAsked;
        end.writeError = row.writeError;
        ReportConversionEnd(engine.Record(), end);
        const CEngineReport got = engine.Report().Get();
        EXPECT_EQ(got.reason, row.expected);
        EXPECT_EQ(got.status, row.status);
        EXPECT_EQ(got.subject, "/x/out.mkv");
        if (row.writeError) {
            EXPECT_EQ(got.ffmpegText, FFmpegErrorText(row.writeError));
        }
        // Each failure of its own says which one it was.
        if (row.expected == CReason::ConvertError) {
            EXPECT_TRUE(errorLines.insert(ReportLine(got)).second) << ReportLine(got).toStdString();
        }
    }
}

TEST(ReportLine, FailedPlayRunSaysWhatFailedAndWhere)
{
    CMediaEngine engine;
    using S = CRunStatus;
    std::set<QString> lines;
    for (const CRunStatus status : {S::InputFailed, S::StepFailed, S::EncoderFailed, S::WriteFailed,
                                    S::DisplayScaleFailed, S::DisplayFailed, S::NothingWritten, S::TrailerFailed}) {
        SCOPED_TRACE(static_cast<int>(status));
        BeginReport(engine.Record());
        NotePlayPosition(engine.Record(), engine.Input(), 7'300'000);
        ReportPlayEnd(engine.Record(), status);
        const CEngineReport got = engine.Report().Get();
        EXPECT_EQ(got.reason, CReason::PlayFailed);
        EXPECT_EQ(got.status, status);
        const QString line = ReportLine(got);
        EXPECT_TRUE(line.startsWith(QString::fromUtf8("播放出错结束（0:07 处）："))) << line.toStdString();
        // Each failure says which one it was.
        EXPECT_TRUE(lines.insert(line).second) << line.toStdString();
    }
}

TEST(ReportLine, TitlesShowPercentTimeLeftAndPosition)
{
    const QString base = QStringLiteral("Lumatrans 1.0");
    // 42% of 60 s after 10 s of work: 58/42 * 10 s = 13.8 s left.
    EXPECT_EQ(ConvertingTitle(base, 25'200'000, 60'000'000, 10'000),
              QString::fromUtf8("Lumatrans 1.0 — 42% · 0:14 left"));
    EXPECT_EQ(ConvertingTitle(base, 0, 60'000'000, 500), QString::fromUtf8("Lumatrans 1.0 — 0%"));
    EXPECT_EQ(ConvertingTitle(base, 90'000'000, 60'000'000, 1000), QString::fromUtf8("Lumatrans 1.0 — 100% · 0:00 left"));
    EXPECT_EQ(ConvertingTitle(base, 23'500'000, 0, 1000), QString::fromUtf8("Lumatrans 1.0 — 0:23 converted"));
    EXPECT_EQ(PlayingTitle(base, 17'000'000, 3'723'000'000), QString::fromUtf8("Lumatrans 1.0 — 0:17 / 1:02:03"));
    EXPECT_EQ(PlayingTitle(base, 17'000'000, 0), QString::fromUtf8("Lumatrans 1.0 — 0:17"));
}

TEST(CaptureLog, FFmpegErrorsAreKeptNotPrinted)
{
    CMediaEngine engine;
    BeginReport(engine.Record());
    EXPECT_EQ(engine.Report().LogTextSinceBegin(), "");
    av_log(nullptr, AV_LOG_WARNING, "only a warning\n");
    EXPECT_EQ(engine.Report().LogTextSinceBegin(), "");
    av_log(nullptr, AV_LOG_ERROR, "first part, ");
    av_log(nullptr, AV_LOG_ERROR, "second part\nlast line %d\n", 7);
    // The cause is logged first, the callers that give up after it.
    EXPECT_EQ(engine.Report().LogTextSinceBegin(), "first part, second part");
    BeginReport(engine.Record());
    EXPECT_EQ(engine.Report().LogTextSinceBegin(), "") << "a new command starts without older lines";
}

TEST_F(Report, OpenFailuresSayWhy)
{
    CLumatransDlg& dlg = Dlg();
    const std::string folder = TestDir() + "/open_failures";
    fs::create_directories(folder);
    const std::string text = folder + "/notes.mp4";
    std::ofstream(text) << "These are notes, not a video.\nLine two.\n";
    Open(dlg, text);
    EXPECT_TRUE(dlg.StatusLine().startsWith(QString::fromUtf8("打开失败：不是媒体文件"))) << dlg.StatusLine().toStdString();
    EXPECT_FALSE(dlg.GetDlgItem(IDC_START)->isEnabled());

    Open(dlg, folder + "/missing.avi");
    EXPECT_TRUE(dlg.StatusLine().startsWith(QString::fromUtf8("打开失败：无法读取文件"))) << dlg.StatusLine().toStdString();
    EXPECT_TRUE(dlg.StatusLine().contains(QString::fromStdString(FFmpegErrorText(AVERROR(ENOENT)))));

    // A good file brings the normal text back.
    const std::string clip = Clip("open_then_good", 1);
    Open(dlg, clip);
    EXPECT_TRUE(dlg.GetDlgItem(IDC_START)->isEnabled());
    EXPECT_EQ(dlg.StatusLine(), kNormal);
}

TEST_F(Report, RefusedStartNamesTheEncoderAndFFmpegsReason)
{
    // DNxHR in mov on a picture smaller than any of its profiles: FFmpeg
    // says which sizes it takes, and the ffmpeg command line says the same.
    // (Sizes that an encoder can be given by rounding, such as h263's
    // standard ones, are adapted instead of refused.)
    const std::string clip = Clip("refused", 1, "160x96");
    CLumatransDlg& dlg = Dlg();
    Open(dlg, clip);
    ASSERT_GE(ChooseContainer(dlg, "mov(mov格式文件)"), 0);
    ASSERT_TRUE(ChooseEncoder(dlg, IDC_VIDEO_ENCODER, "dnxhd"));
    Tick(dlg, true, false);
    Click(dlg, IDC_START);
    ASSERT_FALSE(Running(dlg)) << "dnxhd took 160x96";
    const QString line = dlg.StatusLine();
    EXPECT_TRUE(line.startsWith(QString::fromUtf8("无法启动：编码器 dnxhd"))) << line.toStdString();
    SaveScreenshot(dlg, "refused_start.png");

    std::string cli;
    RunCommand("ffmpeg -hide_banner -nostdin -i " + ShellQuote(clip) +
                   " -c:v dnxhd -profile:v dnxhr_sq -pix_fmt yuv422p -an -f mov -y /dev/null 2>&1",
               &cli);
    // FFmpeg's own reason, after the last colon, is a line of the command
    // line's log too.
    const size_t colon = line.toStdString().rfind("：");
    const std::string quoted = line.toStdString().substr(colon + std::strlen("："));
    EXPECT_FALSE(quoted.empty());
    EXPECT_NE(cli.find(quoted), std::string::npos) << "ours: " << quoted << "\nffmpeg:\n" << cli;
    EXPECT_NE(quoted.find("256x120"), std::string::npos) << quoted;
    EXPECT_EQ(dlg.OutputCounter(), 0);

    // The line stays until the next command; a start that works clears it.
    QTest::qWait(300);
    EXPECT_EQ(dlg.StatusLine(), line);
    Tick(dlg, false, false);
    Click(dlg, IDC_START);
    ASSERT_TRUE(Running(dlg));
    EXPECT_EQ(dlg.StatusLine(), kNormal);
    Click(dlg, IDC_STOP);
    EXPECT_EQ(dlg.StatusLine(), kNormal) << "a stopped play has nothing to say";
}

TEST_F(Report, FinishedConversionNamesItsOutputAndTheTitleCountsUp)
{
    // The clip comes through a FIFO a share at a time, the next share only
    // once the title has shown the progress of the last: the conversion
    // cannot run ahead of the looks at the title, however fast it is.
    const std::string clip = Clip("finished", 12);
    ASSERT_FALSE(clip.empty());
    fs::create_directories(TestDir() + "/finished_fifo");
    const std::string fifo = NewFifo("finished_fifo/clip.avi");
    ASSERT_FALSE(fifo.empty());
    std::ifstream in(clip, std::ios::binary);
    CFifoWriter writer(fifo, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), 0);
    // The open takes what it needs to describe the streams and show the
    // first picture: the first fifth is plenty.
    writer.Release(writer.Size() / 5);
    CLumatransDlg& dlg = Dlg();
    const QString base = dlg.windowTitle();
    EXPECT_EQ(base, QStringLiteral("Lumatrans 1.0"));
    Open(dlg, fifo);
    ASSERT_TRUE(dlg.GetDlgItem(IDC_START)->isEnabled()) << dlg.StatusLine().toStdString();
    ASSERT_GE(ChooseContainer(dlg, "matroska(mkv格式文件)"), 0);
    Tick(dlg, true, true);
    Click(dlg, IDC_START);
    ASSERT_TRUE(Running(dlg));

    std::vector<int> percents;
    QString withTimeLeft;
    const auto look = [&] {
        const int p = PercentOf(dlg.windowTitle());
        if (p >= 0 && (percents.empty() || percents.back() != p))
            percents.push_back(p);
        if (dlg.windowTitle().contains(QStringLiteral(" left")) && withTimeLeft.isEmpty()) {
            withTimeLeft = dlg.windowTitle();
            SaveScreenshot(dlg, "converting.png");
        }
    };
    look();
    // Shares up to 95 %: each moves the output on by more than a percent.
    for (int share = 35; share <= 95; share += 15) {
        const int before = percents.empty() ? -1 : percents.back();
        writer.Release(writer.Size() * share / 100);
        ASSERT_TRUE(WaitUntil(
            [&] {
                look();
                return !percents.empty() && percents.back() > before;
            },
            120000))
            << "no progress after " << share << " % of the input";
    }
    // All but the last twentieth is in: the title gets near the end.
    ASSERT_TRUE(WaitUntil(
        [&] {
            look();
            return !percents.empty() && percents.back() >= 80;
        },
        120000));
    writer.Finish();
    ASSERT_TRUE(WaitUntil(
        [&] {
            look();
            return !Running(dlg);
        },
        180000));
    ASSERT_GE(percents.size(), 3u) << "the title did not count up";
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_FALSE(withTimeLeft.isEmpty());
    std::printf("[ note ] titles seen: %zu percentages, last %d; e.g. \"%s\"\n", percents.size(), percents.back(),
                withTimeLeft.toStdString().c_str());
    EXPECT_EQ(dlg.windowTitle(), base) << "the title did not come back";

    const std::string out = fs::path(fifo).parent_path().string() + "/clip_new_0.mkv";
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(dlg.StatusLine(), QString::fromUtf8("转换完成：clip_new_0.mkv"));
    // The output really is complete: as long as the input.
    EXPECT_NEAR(std::stod("0" + Probe(out, "format=duration")), 12.0, 0.5);
}

TEST_F(Report, StopByTheUserIsSaid)
{
    const std::string clip = Clip("stopped", 30);
    CLumatransDlg& dlg = Dlg();
    Open(dlg, clip);
    ASSERT_GE(ChooseContainer(dlg, "matroska(mkv格式文件)"), 0);
    Tick(dlg, true, true);
    Click(dlg, IDC_START);
    ASSERT_TRUE(Running(dlg));
    ASSERT_TRUE(WaitUntil([&] { return PercentOf(dlg.windowTitle()) >= 5; }, 60000));
    Click(dlg, IDC_STOP);
    // The conversion finishes its file on its own; its finished message
    // frees the controls and says how it ended.
    EXPECT_FALSE(dlg.GetDlgItem(IDC_STOP)->isEnabled());
    ASSERT_TRUE(WaitForIdle(dlg));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Lumatrans 1.0"));
    const QString line = dlg.StatusLine();
    EXPECT_TRUE(line.startsWith(QString::fromUtf8("转换已被用户停止"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("clip_new_0.mkv"))) << line.toStdString();
    EXPECT_EQ(Probe(TestDir() + "/stopped/clip_new_0.mkv", "format=format_name"), "matroska,webm");
}

TEST_F(Report, FullDiskIsSaid)
{
    const std::string dir = TestDir() + "/ui_small_disk";
    mkdir(dir.c_str(), 0755);
    if (geteuid() != 0 || mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    struct Unmount {
        std::string dir;
        ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
    } unmount{dir};
    // A small input on the small disk; its output (PCM sound) is far bigger.
    const std::string src = MakeMedia("small_for_disk.avi", "-f lavfi -i testsrc=size=160x120:rate=10:duration=20 "
                                                            "-f lavfi -i sine=duration=20 -c:v mpeg4 -q:v 31 "
                                                            "-c:a mp2 -b:a 32k");
    ASSERT_FALSE(src.empty());
    ASSERT_LT(fs::file_size(src), 300000u);
    const std::string clip = CopyInto(src, dir, "small.avi");
    CLumatransDlg& dlg = Dlg();
    Open(dlg, clip);
    ASSERT_GE(ChooseContainer(dlg, "avi(avi格式文件)"), 0);
    ASSERT_TRUE(ChooseEncoder(dlg, IDC_AUDIO_ENCODER, "pcm_s16le"));
    Tick(dlg, true, true);
    Click(dlg, IDC_START);
    ASSERT_TRUE(Running(dlg)) << dlg.StatusLine().toStdString();
    ASSERT_TRUE(WaitForIdle(dlg));
    const QString line = dlg.StatusLine();
    EXPECT_TRUE(line.startsWith(QString::fromUtf8("转换提前结束：磁盘已满"))) << line.toStdString();
    // The trailer does not fit either: the partial file is gone, and the
    // line says so.
    EXPECT_TRUE(line.endsWith(QString::fromUtf8("未完成的文件已删除"))) << line.toStdString();
    EXPECT_FALSE(fs::exists(dir + "/small_new_0.avi"));
}

TEST_F(Report, DamagedInputSaysWhereOrFinishes)
{
    // 20 KB of noise in the middle of a 2 s transport stream. Whether the
    // run gets past the damage or gives up there, the line says what the
    // engine's end status says: finished with the output's name, or damaged
    // at a time inside the clip.
    const std::string clip = WithNoise(MakeMedia("whole_for_damage.ts", "-f lavfi -i testsrc=s=176x144:r=25:d=2 "
                                                                        "-f lavfi -i sine=d=2 -c:v mpeg4 -c:a mp2"),
                                       "damaged/damaged.ts", 0.5, 20000);
    ASSERT_FALSE(clip.empty());

    CLumatransDlg& dlg = Dlg();
    Open(dlg, clip);
    ASSERT_TRUE(dlg.GetDlgItem(IDC_START)->isEnabled()) << dlg.StatusLine().toStdString();
    ASSERT_GE(ChooseContainer(dlg, "matroska(mkv格式文件)"), 0);
    Tick(dlg, true, true);
    Click(dlg, IDC_START);
    ASSERT_TRUE(Running(dlg)) << dlg.StatusLine().toStdString();
    ASSERT_TRUE(WaitForIdle(dlg));
    const CRunStatus status = dlg.m_engine.ConversionStatus();
    const QString line = dlg.StatusLine();
    std::printf("[ note ] damaged input: status %d, line \"%s\"\n", static_cast<int>(status),
                line.toStdString().c_str());
    if (status == CRunStatus::Done) {
        EXPECT_EQ(line, QString::fromUtf8("转换完成：damaged_new_0.mkv"));
    } else if (status == CRunStatus::InputFailed) {
        const QRegularExpression damaged(QString::fromUtf8("^转换提前结束：输入文件在 0:0([0-2]) 处损坏"));
        EXPECT_TRUE(damaged.match(line).hasMatch()) << line.toStdString();
    } else {
        EXPECT_TRUE(line.startsWith(QString::fromUtf8("转换出错结束"))) << line.toStdString();
    }
}

TEST_F(Report, PlayThatCannotReadOnSaysSoAndPlayToTheEndDoesNot)
{
    // Reading gives up at the eleventh picture (0.4 s): the run shows the
    // ten before it and ends as failed, at that place.
    constexpr int kGoodFrames = 10;
    const std::string broken = UnreadableAfter("unreadable_after_10.y4m", kGoodFrames);
    ASSERT_FALSE(broken.empty());
    CLumatransDlg& dlg = Dlg();
    Open(dlg, broken);
    ASSERT_TRUE(dlg.GetDlgItem(IDC_START)->isEnabled()) << dlg.StatusLine().toStdString();
    Tick(dlg, false, false);
    Click(dlg, IDC_START);
    ASSERT_TRUE(Running(dlg)) << dlg.StatusLine().toStdString();
    ASSERT_TRUE(WaitForIdle(dlg));
    EXPECT_EQ(dlg.m_engine.PlayStatus(), CRunStatus::InputFailed);
    EXPECT_EQ(dlg.m_engine.PresentedPictures(), kGoodFrames);
    const QString line = dlg.StatusLine();
    EXPECT_TRUE(line.startsWith(QString::fromUtf8("播放出错结束（0:00 处）：读取输入失败"))) << line.toStdString();

    // The same pictures unbroken play to their end, which is no failure.
    const std::string whole = TestDir() + "/whole_unreadable_after_10.y4m";
    Open(dlg, whole);
    ASSERT_TRUE(dlg.GetDlgItem(IDC_START)->isEnabled()) << dlg.StatusLine().toStdString();
    Click(dlg, IDC_START);
    ASSERT_TRUE(Running(dlg)) << dlg.StatusLine().toStdString();
    ASSERT_TRUE(WaitForIdle(dlg));
    EXPECT_EQ(dlg.m_engine.PlayStatus(), CRunStatus::Done);
    EXPECT_EQ(dlg.m_engine.PresentedPictures(), CountVideoFrames(whole));
    EXPECT_EQ(dlg.StatusLine(), kNormal);
}

TEST_F(Report, SnapshotSavedOrNotIsSaid)
{
    CLumatransDlg& dlg = Dlg();
    // Saved: the line names the file.
    const std::string saved = TestDir() + "/said_shot.png";
    dlg.m_engine.SetSnapshotChooser([saved](const std::string&) -> std::optional<std::string> { return saved; });
    Click(dlg, IDC_SNAPSHOT);
    EXPECT_EQ(Probe(saved, "stream=codec_name"), "png");
    EXPECT_EQ(dlg.StatusLine(), QString::fromUtf8("截图已保存：said_shot.png"));
    const std::string nowhere = TestDir() + "/no such folder/shot.png";
    dlg.m_engine.SetSnapshotChooser([nowhere](const std::string&) -> std::optional<std::string> { return nowhere; });
    Click(dlg, IDC_SNAPSHOT);
    EXPECT_EQ(dlg.StatusLine(), QString::fromUtf8(kSnapshotFailedText));
    EXPECT_FALSE(FileExists(nowhere));
    // Cancelled: nothing to say.
    dlg.m_engine.SetSnapshotChooser([](const std::string&) -> std::optional<std::string> { return std::nullopt; });
    Click(dlg, IDC_SNAPSHOT);
    EXPECT_EQ(dlg.StatusLine(), kNormal);
}

TEST_F(Report, StartupArgumentOpensTheFile)
{
    const std::string clip = Clip("startup", 1);
    CLumatransDlg& dlg = Dlg();
    CLumatransApp::OpenStartupFile(dlg, {QStringLiteral("lumatrans"), QString::fromStdString(clip)});
    ASSERT_TRUE(WaitUntil([&] { return dlg.GetDlgItem(IDC_START)->isEnabled(); }, 10000));
    EXPECT_EQ(PathText(dlg), QString::fromStdString(clip));
    EXPECT_NE(dlg.m_engine.InputFormat(), nullptr);
    EXPECT_FALSE(dlg.GetDlgItem(IDC_STOP)->isEnabled());

    // Launchers may hand a file:// URL; a relative name is taken from the
    // current folder; no argument opens nothing.
    EXPECT_EQ(CLumatransApp::StartupFile({QStringLiteral("lumatrans"),
                                          QUrl::fromLocalFile(QStringLiteral("/a b/假日.avi")).toString()}),
              QString::fromUtf8("/a b/假日.avi"));
    EXPECT_EQ(CLumatransApp::StartupFile({QStringLiteral("lumatrans")}), QString());
    EXPECT_EQ(CLumatransApp::StartupFile({QStringLiteral("lumatrans"), QStringLiteral("https://example.org/x.avi")}),
              QStringLiteral("https://example.org/x.avi"));
}

TEST_F(Report, StartupArgumentThroughTheRealProgram)
{
    // The program itself, started as a launcher starts it, shows the
    // file's first picture; started without a file it shows the idle
    // picture. The dialog of this test is closed so that only the
    // program's window carries the title.
    const std::string clip = Clip("startup_real", 1);
    const int areaW = Dlg().m_engine.AreaWidth(), areaH = Dlg().m_engine.AreaHeight();
    m_dlg.reset();
    QTest::qWait(200);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Starts the program; once its window is up, counts the coloured
    // samples until enough (wanted) show up or lookMs have passed.
    auto coloursShownWith = [&](const std::string& args, int wanted, int lookMs) {
        const std::string cmd = "QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 timeout -s INT 40 " +
                                ShellQuote(LUMATRANS_PROGRAM) + args + " >/dev/null 2>&1 & echo $!";
        std::string pid;
        RunCommand(cmd, &pid);
        Window window = 0;
        WaitUntil([&] { return (window = FindTopLevel(display, "Lumatrans 1.0")) != 0; }, 20000);
        int coloured = -1;
        if (window) {
            WaitUntil([&] { return (coloured = ColouredPixels(display, window, areaW, areaH)) >= wanted; }, lookMs);
        }
        std::printf("[ note ] program%s: window %lx, %d coloured samples\n", args.c_str(), window, coloured);
        // Only the program started here, by its (timeout's) process id.
        RunCommand("kill -INT " + std::to_string(std::stol("0" + pid)) + " 2>/dev/null");
        // Its window must be gone before the next program comes up.
        WaitUntil([&] { return FindTopLevel(display, "Lumatrans 1.0") == 0; }, 20000);
        return coloured;
    };
    const int withFile = coloursShownWith(" " + ShellQuote(clip), 101, 15000);
    // Without a file nothing coloured ever comes: 3 s of looking.
    const int without = coloursShownWith("", INT_MAX, 3000);
    XCloseDisplay(display);
    EXPECT_GT(withFile, 100) << "the file's first picture is not shown";
    EXPECT_EQ(without, 0);
}

TEST_F(Report, DroppedFileIsOpenedFoldersAndOthersAreNot)
{
    const std::string clip = Clip("dropped", 1);
    const std::string second = CopyInto(clip, TestDir() + "/dropped_second", "second.avi");
    CLumatransDlg& dlg = Dlg();
    auto drop = [&dlg](const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at(100, 100);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dlg, &enter);
        const bool accepted = enter.isAccepted();
        QDropEvent dropEvent(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dlg, &dropEvent);
        return accepted;
    };
    // A folder, a remote URL: nothing changes.
    EXPECT_FALSE(drop({QUrl::fromLocalFile(QString::fromStdString(TestDir()))}));
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.org/clip.avi"))}));
    EXPECT_TRUE(PathText(dlg).isEmpty());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_START)->isEnabled());

    // Two files: the first is opened.
    EXPECT_TRUE(drop({QUrl::fromLocalFile(QString::fromStdString(clip)), QUrl::fromLocalFile(QString::fromStdString(second))}));
    EXPECT_EQ(PathText(dlg), QString::fromStdString(clip));
    EXPECT_TRUE(dlg.GetDlgItem(IDC_START)->isEnabled());

    // While a mode runs a drop is refused.
    Tick(dlg, false, false);
    Click(dlg, IDC_START);
    ASSERT_TRUE(Running(dlg));
    EXPECT_FALSE(drop({QUrl::fromLocalFile(QString::fromStdString(second))}));
    EXPECT_EQ(PathText(dlg), QString::fromStdString(clip));
    EXPECT_TRUE(Running(dlg));
    // And the title shows the play position meanwhile.
    EXPECT_TRUE(WaitUntil([&] { return dlg.windowTitle().startsWith(QString::fromUtf8("Lumatrans 1.0 — 0:0")); }, 5000))
        << dlg.windowTitle().toStdString();
    ASSERT_TRUE(WaitForIdle(dlg, 20000));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Lumatrans 1.0"));
}

TEST_F(Report, RightClickOnTheVideoAreaOpensTheMenu)
{
    CLumatransDlg& dlg = Dlg();
    ASSERT_NE(dlg.m_engine.VideoWindowHandle(), 0u);
    // A real button press from the X server, at the middle of the video
    // window SDL draws into.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int ev = 0, err = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &ev, &err, &major, &minor));
    const auto video = static_cast<Window>(dlg.m_engine.VideoWindowHandle());
    Window child = 0;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates(display, video, DefaultRootWindow(display), dlg.m_engine.AreaWidth() / 2,
                          dlg.m_engine.AreaHeight() / 2, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSync(display, False);
    // The pointer is over the video window, not the frame around it.
    Window root = 0, under = 0;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display, video, &root, &under, &rootX, &rootY, &wx, &wy, &mask);
    EXPECT_TRUE(wx > 0 && wy > 0 && wx < dlg.m_engine.AreaWidth() && wy < dlg.m_engine.AreaHeight());
    XTestFakeButtonEvent(display, 3, True, CurrentTime);
    XTestFakeButtonEvent(display, 3, False, CurrentTime);
    XSync(display, False);
    auto* menu = dlg.findChild<QMenu*>(QStringLiteral("IDM_SYSMENU"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(WaitUntil([menu] { return menu->isVisible(); }, 5000)) << "no menu over the video area";
    menu->hide();
    XCloseDisplay(display);
}

LUMATRANS_QT_DISPLAY_TEST_MAIN()
