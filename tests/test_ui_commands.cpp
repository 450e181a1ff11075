// The commands from the dialog on real files: Open, Start (play and
// conversion), Stop, Snapshot, the output names, and Exit while converting.
#include "app/lumatrans_dlg.h"
#include "app/resource.h"
#include "engine/ffmpeg_raii.h"
#include "tests/support/device_sound.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/media.h"
#include "tests/support/qt_display_main.h"
#include "tests/support/ui_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
const char* const kMkv = "matroska(mkv格式文件)";
const char* const kMp4 = "mp4(mp4格式文件)";

// A copy of a generated clip in a folder of its own.
std::string CopyInto(const std::string& src, const std::string& folderName, const std::string& fileName)
{
    if (src.empty())
        return {};
    const std::string folder = TestDir() + "/" + folderName;
    fs::create_directories(folder);
    const std::string path = folder + "/" + fileName;
    fs::copy_file(src, path, fs::copy_options::overwrite_existing);
    return path;
}

std::string LongClip(const std::string& folderName)
{
    return CopyInto(MakeMedia("long.avi", "-f lavfi -i testsrc=size=320x240:rate=25:duration=30 "
                                          "-f lavfi -i sine=duration=30 -c:v mpeg4 -c:a mp2"),
                    folderName, "long.avi");
}

// A short clip with picture and sound, in a folder and under a name with
// spaces, Chinese characters and several dots.
std::string ShortClip(const std::string& folderName)
{
    return CopyInto(MakeMedia("short.avi", "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -f lavfi -i "
                                           "sine=frequency=440:duration=1 -c:v mpeg4 -c:a mp2"),
                    folderName + " my.clips 文件夹", "假日 clip.part1.avi");
}

std::string FolderOf(const std::string& path)
{
    return fs::path(path).parent_path().string();
}

std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The codec that the encoder chosen in combo writes, as ffprobe names it.
std::string CodecOfChosenEncoder(const QComboBox* combo)
{
    const std::string text = combo->currentText().toStdString();
    const AVCodec* encoder = avcodec_find_encoder_by_name(text.substr(0, text.find('(')).c_str());
    return encoder ? avcodec_get_name(encoder->id) : "";
}

void Open(CLumatransDlg& dlg, const std::optional<std::string>& path)
{
    dlg.SetOpenChooser([path] { return path; });
    Control<QPushButton>(dlg, IDC_OPEN)->click();
}

bool WaitForIdle(CLumatransDlg& dlg, int timeoutMs = 60000)
{
    return WaitUntil([&dlg] { return dlg.GetDlgItem(IDC_START)->isEnabled(); }, timeoutMs);
}

// Enabled state of the controls that can change, in this order: Open,
// Start, Stop, Snapshot, Exit, both boxes, the three lists.
const int kStateIds[] = {IDC_OPEN, IDC_START, IDC_STOP, IDC_SNAPSHOT, IDCANCEL, IDC_RECORD_VIDEO,
                         IDC_RECORD_AUDIO, IDC_CONTAINER, IDC_VIDEO_ENCODER, IDC_AUDIO_ENCODER};

std::string States(const CLumatransDlg& dlg)
{
    std::string s;
    for (int id : kStateIds)
        s += dlg.GetDlgItem(id)->isEnabled() ? '1' : '0';
    return s;
}

class Commands : public ShownDialog {
protected:
    QString PathText() { return Control<QLineEdit>(Dlg(), IDC_INPUT_PATH)->text(); }
};
} // namespace

TEST_F(Commands, EnabledStateTable)
{
    const std::string clip = ShortClip("states");
    ASSERT_FALSE(clip.empty());
    const std::string garbage = TestDir() + "/garbage.avi";
    std::ofstream(garbage) << "not a media file";
    // A long clip, so that a started mode is still running when stopped.
    const std::string longClip = LongClip("states-long");
    ASSERT_FALSE(longClip.empty());

    CLumatransDlg& dlg = Dlg();
    struct Row {
        const char* what;
        std::function<void()> action;
        const char* states; // see kStateIds
    };
    const Row rows[] = {
        {"at start", [] {}, "1001111111"},
        {"open cancelled", [&] { Open(dlg, std::nullopt); }, "1001111111"},
        {"open failed", [&] { Open(dlg, garbage); }, "1011111111"},
        // Stop after a failed open reports success and frees Start; a start
        // with no input then fails and changes nothing, in both modes.
        {"stop after failed open", [&] { Control<QPushButton>(dlg, IDC_STOP)->click(); }, "1101111111"},
        {"play start without input",
         [&] {
             Tick(dlg, false, false);
             Control<QPushButton>(dlg, IDC_START)->click();
         },
         "1101111111"},
        {"conversion start without input",
         [&] {
             Tick(dlg, true, true);
             Control<QPushButton>(dlg, IDC_START)->click();
         },
         "1101111111"},
        {"open succeeded", [&] { Open(dlg, clip); }, "1101111111"},
        {"start failed (output folder gone)",
         [&] {
             // The file stays open, but its folder is gone: nothing can be
             // written next to it.
             Open(dlg, longClip);
             const std::string moved = TestDir() + "/moved-away";
             fs::rename(FolderOf(longClip), moved);
             Tick(dlg, true, true);
             Control<QPushButton>(dlg, IDC_START)->click();
             fs::rename(moved, FolderOf(longClip));
         },
         "1101111111"},
        {"conversion started", [&] { Control<QPushButton>(dlg, IDC_START)->click(); }, "0011100000"},
        // The dialog does not wait for a stopped conversion: only Stop is
        // off until its finished message says the file is complete.
        {"conversion stopped", [&] { Control<QPushButton>(dlg, IDC_STOP)->click(); }, "0001100000"},
        {"stopped conversion's finished message", [&] { ASSERT_TRUE(WaitForIdle(dlg)); }, "1101111111"},
        {"play started",
         [&] {
             Tick(dlg, false, false);
             Control<QPushButton>(dlg, IDC_START)->click();
         },
         "0011100000"},
        {"play stopped", [&] { Control<QPushButton>(dlg, IDC_STOP)->click(); }, "1101111111"},
        {"short conversion started",
         [&] {
             Open(dlg, clip);
             Tick(dlg, true, true);
             Control<QPushButton>(dlg, IDC_START)->click();
         },
         "0011100000"},
        {"conversion finished message", [&] { ASSERT_TRUE(WaitForIdle(dlg)); }, "1101111111"},
        {"short play started",
         [&] {
             Tick(dlg, false, false);
             Control<QPushButton>(dlg, IDC_START)->click();
         },
         "0011100000"},
        {"play finished message", [&] { ASSERT_TRUE(WaitForIdle(dlg)); }, "1101111111"},
    };
    for (const Row& row : rows) {
        row.action();
        EXPECT_EQ(States(dlg), row.states) << row.what;
    }
    // Open failed and succeeded both show the path.
    EXPECT_EQ(PathText(), QString::fromUtf8(clip.c_str()));
    // The failed starts took no number and left nothing behind.
    EXPECT_FALSE(fs::exists(TestDir() + "/garbage_new_0.asf"));
    EXPECT_EQ(dlg.OutputCounter(), 2);
    // The clip and its one conversion, which was stopped at once: when the
    // stop came before its first packet, it left no file.
    const size_t files = FilesIn(FolderOf(longClip)).size();
    EXPECT_TRUE(files == 1u || files == 2u) << files;
}

TEST_F(Commands, FinishedMessageOfAStoppedModeDoesNotEndTheNextOne)
{
    const std::string clip = LongClip("stale");
    ASSERT_FALSE(clip.empty());
    CLumatransDlg& dlg = Dlg();
    Open(dlg, clip);
    // Stop posts the ending play's finished message; Start comes before the
    // dialog has handled it, as a quick user can.
    Tick(dlg, false, false);
    Control<QPushButton>(dlg, IDC_START)->click();
    ASSERT_EQ(States(dlg), "0011100000");
    Control<QPushButton>(dlg, IDC_STOP)->click();
    Tick(dlg, true, true);
    Control<QPushButton>(dlg, IDC_START)->click();
    ASSERT_EQ(States(dlg), "0011100000");
    // The play's message was posted before Stop returned: handle what is
    // queued now, long before the 30 s conversion can post its own (a fixed
    // wait would let a fast conversion end by itself).
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(States(dlg), "0011100000") << "the conversion's controls were freed while it runs";
    Control<QPushButton>(dlg, IDC_STOP)->click();
    ASSERT_TRUE(WaitForIdle(dlg));
    EXPECT_EQ(States(dlg), "1101111111");
}

TEST_F(Commands, ConversionsAreNumberedAndPlayTakesNoNumber)
{
    const std::string clip = ShortClip("numbered");
    ASSERT_FALSE(clip.empty());
    const std::string folder = FolderOf(clip);
    CLumatransDlg& dlg = Dlg();
    Open(dlg, clip);
    EXPECT_EQ(PathText(), QString::fromUtf8(clip.c_str()));
    ASSERT_GE(ChooseContainer(dlg, kMkv), 0);
    const std::string videoEncoder = CodecOfChosenEncoder(Control<QComboBox>(dlg, IDC_VIDEO_ENCODER));
    const std::string audioEncoder = CodecOfChosenEncoder(Control<QComboBox>(dlg, IDC_AUDIO_ENCODER));

    // Both boxes: a conversion with both streams, named _new_0.
    Tick(dlg, true, true);
    Control<QPushButton>(dlg, IDC_START)->click();
    ASSERT_FALSE(dlg.GetDlgItem(IDC_START)->isEnabled()) << "the conversion did not start";
    ASSERT_TRUE(WaitForIdle(dlg));
    const std::string first = folder + "/假日 clip.part1_new_0.mkv";
    ASSERT_TRUE(fs::exists(first));
    EXPECT_EQ(Probe(first, "format=format_name"), "matroska,webm");
    EXPECT_EQ(Probe(first, "stream=codec_type"), "video\naudio");
    EXPECT_EQ(Probe(first, "stream=codec_name", "v:0"), videoEncoder);
    EXPECT_EQ(Probe(first, "stream=codec_name", "a:0"), audioEncoder);
    EXPECT_NEAR(std::stod("0" + Probe(first, "format=duration")), 1.0, 0.3);
    EXPECT_EQ(dlg.OutputCounter(), 1);

    // Play in between takes no number and writes nothing.
    Tick(dlg, false, false);
    Control<QPushButton>(dlg, IDC_START)->click();
    ASSERT_FALSE(dlg.GetDlgItem(IDC_START)->isEnabled()) << "play did not start";
    ASSERT_TRUE(WaitForIdle(dlg));
    EXPECT_EQ(dlg.OutputCounter(), 1);
    EXPECT_EQ(FilesIn(folder).size(), 2u);

    // Audio only, then video only: _new_1 and _new_2 with one stream each.
    const std::pair<bool, const char*> singles[] = {{false, "audio"}, {true, "video"}};
    int number = 1;
    for (const auto& [video, kind] : singles) {
        Tick(dlg, video, !video);
        Control<QPushButton>(dlg, IDC_START)->click();
        ASSERT_TRUE(WaitForIdle(dlg)) << kind;
        const std::string out = folder + "/假日 clip.part1_new_" + std::to_string(number++) + ".mkv";
        ASSERT_TRUE(fs::exists(out)) << out;
        EXPECT_EQ(Probe(out, "stream=codec_type"), kind);
    }
    EXPECT_EQ(dlg.OutputCounter(), 3);
}

TEST_F(Commands, ExistingNameIsNeverOverwritten)
{
    const std::string clip = ShortClip("existing");
    ASSERT_FALSE(clip.empty());
    const std::string folder = FolderOf(clip);
    const std::string taken = folder + "/假日 clip.part1_new_0.mkv";
    std::ofstream(taken) << "an earlier run's output";

    CLumatransDlg& dlg = Dlg();
    Open(dlg, clip);
    ASSERT_GE(ChooseContainer(dlg, kMkv), 0);
    Tick(dlg, true, true);
    Control<QPushButton>(dlg, IDC_START)->click();
    ASSERT_TRUE(WaitForIdle(dlg));
    std::ifstream in(taken);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "an earlier run's output");
    EXPECT_EQ(Probe(folder + "/假日 clip.part1_new_1.mkv", "stream=codec_type"), "video\naudio");
    EXPECT_EQ(dlg.OutputCounter(), 2);
}

TEST_F(Commands, StartInAFolderThatCannotBeWrittenChangesNothing)
{
    const std::string clip = ShortClip("readonly");
    ASSERT_FALSE(clip.empty());
    const std::string folder = FolderOf(clip);
    // Root writes through permission bits; an immutable folder stops it.
    const bool root = geteuid() == 0;
    const std::string lock = root ? "chattr +i " + ShellQuote(folder) + " 2>/dev/null" : "chmod 0555 " + ShellQuote(folder);
    const std::string unlock = root ? "chattr -i " + ShellQuote(folder) + " 2>/dev/null" : "chmod 0755 " + ShellQuote(folder);
    CLumatransDlg& dlg = Dlg();
    Open(dlg, clip);
    if (RunCommand(lock) != 0)
        GTEST_SKIP() << "no way to make a folder unwritable here";
    const std::string before = States(dlg);
    Tick(dlg, true, true);
    Control<QPushButton>(dlg, IDC_START)->click();
    QCoreApplication::processEvents();
    const std::string after = States(dlg);
    const auto files = FilesIn(folder);
    RunCommand(unlock);
    EXPECT_EQ(after, before);
    EXPECT_EQ(dlg.OutputCounter(), 0);
    EXPECT_EQ(files, std::set<std::string>{"假日 clip.part1.avi"});
    // The bottom line says why, with the system's reason.
    EXPECT_TRUE(dlg.StatusLine().startsWith(QString::fromUtf8("无法启动：输出文件夹不可写"))) << dlg.StatusLine().toStdString();
}

TEST_F(Commands, SnapshotButtonWorksWhileConverting)
{
    const std::string clip = LongClip("snapshot-long");
    ASSERT_FALSE(clip.empty());
    CLumatransDlg& dlg = Dlg();
    const std::string shot = TestDir() + "/during.png";
    dlg.m_engine.SetSnapshotChooser([&shot](const std::string&) { return std::optional<std::string>(shot); });
    Open(dlg, clip);
    Tick(dlg, true, false);
    Control<QPushButton>(dlg, IDC_START)->click();
    const std::string running = States(dlg);
    Control<QPushButton>(dlg, IDC_SNAPSHOT)->click();
    EXPECT_EQ(States(dlg), running);
    EXPECT_EQ(Probe(shot, "stream=width,height"), std::to_string(dlg.m_engine.AreaWidth()) + "\n" +
                                                      std::to_string(dlg.m_engine.AreaHeight()));
    Control<QPushButton>(dlg, IDC_STOP)->click();
}

// Exit at a moment when a mode runs: the dialog closes at once, the engine
// stops the threads when the dialog goes, and a file being written gets its
// trailer. The conversion reads a FIFO that holds back the input's second
// half, so the exit falls in the middle however fast the machine converts.
TEST(ExitWhileRunning, EndsPromptlyAndLeavesACompleteFile)
{
    const std::string src = MakeMedia("exit-long.avi", "-f lavfi -i testsrc=size=640x480:rate=25:duration=60 "
                                                       "-f lavfi -i sine=duration=60 -c:v mpeg4 -q:v 5 -c:a mp2");
    ASSERT_FALSE(src.empty());
    for (bool converting : {true, false}) {
        std::string clip;
        std::unique_ptr<CFifoWriter> writer;
        if (converting) {
            fs::create_directories(TestDir() + "/exit-convert");
            clip = NewFifo("exit-convert/exit.avi");
            std::string data = ReadWholeFile(src);
            ASSERT_FALSE(data.empty());
            const size_t half = data.size() / 2;
            writer = std::make_unique<CFifoWriter>(clip, std::move(data), half);
        } else {
            clip = CopyInto(src, "exit-play", "exit.avi");
        }
        ASSERT_FALSE(clip.empty());
        qint64 closeMs = -1;
        {
            auto dlg = std::make_unique<CLumatransDlg>();
            bool started = false;
            bool hung = false;
            QTimer poll;
            QTimer::singleShot(0, dlg.get(), [&] {
                Open(*dlg, clip);
                ASSERT_GE(ChooseContainer(*dlg, kMp4), 0);
                Tick(*dlg, converting, converting);
                Control<QPushButton>(*dlg, IDC_START)->click();
                started = !dlg->GetDlgItem(IDC_START)->isEnabled();
                // Exit once the mode has run for a while: a conversion once
                // it has written sound and picture and waits for the rest of
                // the input, a play after a second and a half of it.
                QElapsedTimer ran;
                ran.start();
                QObject::connect(&poll, &QTimer::timeout, dlg.get(), [&, ran] {
                    const bool due = converting ? writer->Stalled() && writer->Unread() == 0 &&
                                                      dlg->m_engine.OutputPositionUs() >= AV_TIME_BASE
                                                : dlg->m_engine.PlayPositionUs() >= 1500000;
                    if (due || ran.elapsed() > 60000) {
                        hung = !due;
                        poll.stop();
                        Control<QPushButton>(*dlg, IDCANCEL)->click();
                    }
                });
                poll.start(10);
            });
            dlg->exec();
            ASSERT_TRUE(started) << converting;
            EXPECT_FALSE(hung) << "the mode never got going: " << converting;
            EXPECT_FALSE(dlg->isVisible());
            QElapsedTimer timer;
            timer.start();
            dlg.reset(); // what the application does when exec() returns
            closeMs = timer.elapsed();
        }
        EXPECT_LT(closeMs, 3000) << converting;
        if (!converting) {
            EXPECT_EQ(FilesIn(FolderOf(clip)), std::set<std::string>{"exit.avi"});
            continue;
        }
        // Complete: an mp4 without its trailer has no index and does not probe.
        const std::string out = FolderOf(clip) + "/exit_new_0.mp4";
        ASSERT_TRUE(fs::exists(out));
        EXPECT_EQ(Probe(out, "stream=codec_type"), "video\naudio");
        const double duration = std::stod("0" + Probe(out, "format=duration"));
        EXPECT_GT(duration, 0.0);
        EXPECT_LT(duration, 60.0);
    }
}

LUMATRANS_QT_DISPLAY_TEST_MAIN()
