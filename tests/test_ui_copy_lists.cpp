// The encoder lists' Copy entries on the real dialog: offered last where
// the open input's stream goes into the container as it is (as the ffmpeg
// command line's stream copy finds), following the container and the
// input, never for a FIFO; choosing them copies, except for a part.
#include "app/lumatrans_dlg.h"
#include "app/resource.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/media.h"
#include "tests/support/qt_display_main.h"
#include "tests/support/ui_helpers.h"

#include <QCheckBox>
#include <QComboBox>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {
const char kH264Aac[] = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=f=440:d=1 "
                        "-c:v libx264 -pix_fmt yuv420p -c:a aac";
const char kFlv1Mp3[] = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=f=440:d=1 "
                        "-c:v flv -c:a libmp3lame -ar 44100";

// Whether the command line copies the input's first stream of the kind
// ("v" or "a") into muxer, and ffprobe reads it back as the same codec.
bool CommandLineCopies(const std::string& in, const std::string& muxer, const std::string& kind)
{
    const std::string out = TestDir() + "/copy_lists_" + muxer + kind;
    const bool written = RunCommand("ffmpeg -nostdin -v quiet -y -i " + ShellQuote(in) + " -map 0:" + kind +
                                    ":0 -c copy -f " + muxer + " " + ShellQuote(out)) == 0;
    const std::string codec = Probe(in, "stream=codec_name", kind + ":0");
    const bool same = written && !codec.empty() && Probe(out, "stream=codec_name", kind + ":0") == codec;
    std::remove(out.c_str());
    return same;
}

class CopyLists : public ShownDialog {
protected:
    QComboBox* Video() { return Control<QComboBox>(Dlg(), IDC_VIDEO_ENCODER); }
    QComboBox* Audio() { return Control<QComboBox>(Dlg(), IDC_AUDIO_ENCODER); }
    // Chooses the container as the user does (the dialog's handler runs).
    void Choose(const std::string& muxer)
    {
        auto* containers = Control<QComboBox>(Dlg(), IDC_CONTAINER);
        for (int i = 0; i < containers->count(); ++i)
            if (containers->itemData(i).toString().startsWith(QString::fromStdString(muxer + "(")))
                containers->setCurrentIndex(i);
        Dlg().OnSelchangeContainer();
    }
    static bool EndsWithCopy(const QComboBox* combo)
    {
        return combo->count() > 1 && combo->itemText(combo->count() - 1) == QString::fromUtf8("复制（保持原样）") &&
               combo->itemData(combo->count() - 1, CLumatransDlg::kCopyEntryRole).toBool();
    }
    static int CopyEntries(const QComboBox* combo)
    {
        int n = 0;
        for (int i = 0; i < combo->count(); ++i)
            n += combo->itemData(i, CLumatransDlg::kCopyEntryRole).toBool() ? 1 : 0;
        return n;
    }
};
} // namespace

// H.264 and AAC into mp4 go as they are, H.264 into swf does not; the
// first entries stay the defaults; another Open rebuilds the lists for
// its own streams.
TEST_F(CopyLists, FollowTheContainerAndTheOpenInput)
{
    const std::string h264 = MakeMedia("copy_lists_h264_aac.mkv", kH264Aac);
    const std::string flv1 = MakeMedia("copy_lists_flv1_mp3.flv", kFlv1Mp3);
    ASSERT_FALSE(h264.empty());
    ASSERT_FALSE(flv1.empty());
    ASSERT_TRUE(CommandLineCopies(h264, "mp4", "v"));
    ASSERT_TRUE(CommandLineCopies(h264, "mp4", "a"));
    ASSERT_FALSE(CommandLineCopies(h264, "swf", "v"));
    ASSERT_FALSE(CommandLineCopies(flv1, "mp4", "v"));

    Choose("mp4");
    const QString videoDefault = Video()->itemText(0), audioDefault = Audio()->itemText(0);
    // Before any input: no Copy.
    EXPECT_EQ(CopyEntries(Video()) + CopyEntries(Audio()), 0);

    // The Open itself rebuilds the lists.
    ASSERT_TRUE(Dlg().OpenFile(QString::fromStdString(h264)));
    EXPECT_TRUE(EndsWithCopy(Video()));
    EXPECT_TRUE(EndsWithCopy(Audio()));
    EXPECT_EQ(CopyEntries(Video()), 1);
    EXPECT_EQ(CopyEntries(Audio()), 1);
    EXPECT_EQ(Video()->currentIndex(), 0);
    EXPECT_EQ(Audio()->currentIndex(), 0);
    EXPECT_EQ(Video()->itemText(0), videoDefault);
    EXPECT_EQ(Audio()->itemText(0), audioDefault);

    Choose("swf");
    EXPECT_EQ(CopyEntries(Video()), 0);
    EXPECT_EQ(Video()->currentIndex(), 0);
    EXPECT_EQ(CopyEntries(Audio()), CommandLineCopies(h264, "swf", "a") ? 1 : 0);

    Choose("mp4");
    ASSERT_TRUE(EndsWithCopy(Video()));
    ASSERT_TRUE(Dlg().OpenFile(QString::fromStdString(flv1)));
    EXPECT_EQ(CopyEntries(Video()), 0) << "the new input's video does not go into mp4 as it is";
    EXPECT_EQ(Video()->itemText(0), videoDefault);
    EXPECT_EQ(Video()->currentIndex(), 0);
    EXPECT_EQ(CopyEntries(Audio()), CommandLineCopies(flv1, "mp4", "a") ? 1 : 0);
    EXPECT_EQ(EndsWithCopy(Audio()), CopyEntries(Audio()) == 1);
}

// A FIFO cannot be read from its start a second time: no Copy.
TEST_F(CopyLists, NoneForAFifo)
{
    const std::string h264 = MakeMedia("copy_lists_h264_aac.mkv", kH264Aac);
    ASSERT_FALSE(h264.empty());
    std::ifstream in(h264, std::ios::binary);
    std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(data.empty());
    const std::string fifo = NewFifo("copy_lists.mkv");
    ASSERT_FALSE(fifo.empty());
    const size_t size = data.size();
    CFifoWriter writer(fifo, std::move(data), size);
    Choose("mp4");
    ASSERT_TRUE(Dlg().OpenFile(QString::fromStdString(fifo)));
    EXPECT_GT(Video()->count(), 0);
    EXPECT_GT(Audio()->count(), 0);
    EXPECT_EQ(CopyEntries(Video()), 0);
    EXPECT_EQ(CopyEntries(Audio()), 0);
}

// Start with both Copy entries carries the picture and the sound as they
// are.
TEST_F(CopyLists, StartWithCopyEntriesCopies)
{
    const std::string h264 = MakeMedia("copy_lists_h264_aac.mkv", kH264Aac);
    ASSERT_FALSE(h264.empty());
    Choose("matroska");
    ASSERT_TRUE(Dlg().OpenFile(QString::fromStdString(h264)));
    ASSERT_TRUE(EndsWithCopy(Video()));
    ASSERT_TRUE(EndsWithCopy(Audio()));
    Video()->setCurrentIndex(Video()->count() - 1);
    Audio()->setCurrentIndex(Audio()->count() - 1);
    Control<QCheckBox>(Dlg(), IDC_RECORD_VIDEO)->setChecked(true);
    Control<QCheckBox>(Dlg(), IDC_RECORD_AUDIO)->setChecked(true);
    Dlg().OnStart();
    ASSERT_TRUE(WaitUntil([&] { return Dlg().StatusLine().startsWith(QString::fromUtf8("转换完成")); }, 120000))
        << Dlg().StatusLine().toStdString();
    const std::string stem = h264.substr(0, h264.rfind('.'));
    const std::string out = stem + "_new_0.mkv";
    // The command line's copy into the same container reads the same.
    const std::string ref = stem + "_reference.mkv";
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(h264) + " -map 0:v:0 -map 0:a:0 -c copy -f matroska " +
                         ShellQuote(ref)),
              0);
    for (const char* stream : {"v:0", "a:0"}) {
        const char fields[] = "stream=codec_name,sample_rate,width:packet=pts,duration,size";
        EXPECT_EQ(Probe(out, fields, stream), Probe(ref, fields, stream)) << stream;
    }
    std::remove(ref.c_str());
}

LUMATRANS_QT_DISPLAY_TEST_MAIN()
