// The dialog's language: its texts as written under Chinese locales,
// English under every other one, with the same mnemonics in both, and the
// English texts fit their controls.
#include "app/about_dlg.h"
#include "app/app_translation.h"
#include "app/lumatrans_dlg.h"
#include "app/report_line.h"
#include "app/resource.h"
#include "tests/support/qt_display_main.h"
#include "tests/support/ui_helpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {
// The two outcomes the tests tell apart; each locale below is expected to give one or the other,
// never a mix.
enum class CLanguage { Chinese, English };

// One run of the parameterised tests: the locale name handed to QLocale and the language expected
// from it.
struct LocaleCase {
    const char* locale;
    CLanguage language;
};

// One control's text in both languages, and its mnemonic letter (0: none).
struct TextCase {
    int id;
    const char* chinese;
    const char* english;
    // An upper-case Latin letter, since it is turned straight into a Qt::Key, whose letter values
    // equal upper-case ASCII.
    char mnemonic;
};

// Where the English word does not begin with the Chinese text's letter, the marker moves inside
// the word: "Sta&rt" keeps Alt+R and "Sna&p" keeps Alt+P.
const TextCase kControls[] = {
    {IDC_OPEN, "打开(&O)", "&Open", 'O'},
    {IDC_START, "启动(&R)", "Sta&rt", 'R'},
    {IDC_STOP, "停止(&S)", "&Stop", 'S'},
    {IDC_SNAPSHOT, "截图(&P)", "Sna&p", 'P'},
    {IDCANCEL, "退出(&Q)", "&Quit", 'Q'},
    {IDC_RECORD_VIDEO, "录制视频", "Video", 0},
    {IDC_RECORD_AUDIO, "录制音频", "Audio", 0},
};

// The labels in template order (the bottom line last).
const std::pair<const char*, const char*> kLabels[] = {
    {"打开文件(&F):", "&File:"},
    {"复用器类型(&C):", "&Container:"},
    {"视频编码器(&V):", "&Video enc.:"},
    {"音频编码器(&A):", "&Audio enc.:"},
    {"使用ffmpeg进行视频格式转换                       日期:2012.02.14",
     "Video conversion with ffmpeg                       Date: 2012.02.14"},
};

// Both texts must be UTF-8, as the result is compared character for character, markers and
// punctuation included.
QString Expected(CLanguage language, const char* chinese, const char* english)
{
    return QString::fromUtf8(language == CLanguage::Chinese ? chinese : english);
}

// The text as drawn: without the mnemonic's marker.
QString Shown(QString text)
{
    // The text is taken by value, so removing the markers leaves the caller's string as it was.
    return text.remove(QLatin1Char('&'));
}

// Pixels a control needs for its text beyond the text itself.
int Chrome(const QWidget* w)
{
    // The widget's own style is asked, so the allowance follows whatever style the test runs
    // under.
    const QStyle* style = w->style();
    if (qobject_cast<const QCheckBox*>(w))
        return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
    // Margin and frame count twice, once for the left side and once for the right.
    if (qobject_cast<const QPushButton*>(w))
        return 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
    // Labels end up here: their text may use the whole contents width.
    return 0;
}

// The text is drawn whole inside the control.
void ExpectFits(const QWidget* w, const QString& text)
{
    // Measured in the widget's current font, so a label that was given a smaller font is judged at
    // that smaller size.
    const int needed = w->fontMetrics().horizontalAdvance(Shown(text)) + Chrome(w);
    EXPECT_LE(needed, w->contentsRect().width()) << w->objectName().toStdString() << " \"" << text.toStdString() << "\"";
}

// Holds no state of its own. Three tests over seven locales make 21 runs.
class Language : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(Language, DialogTextsAndMnemonics)
{
    const LocaleCase& c = GetParam();
    const QLocale locale(QString::fromLatin1(c.locale));
    // Built before the dialog, so the language is in place when the dialog's texts are made; being
    // declared first, it is also destroyed after the dialog.
    CAppTranslation translation(locale);
    // Chinese is the language of the source texts, so a translation is expected only where English
    // is.
    EXPECT_EQ(translation.Installed(), c.language == CLanguage::English);

    CLumatransDlg dlg;
    dlg.show();
    // The width checks below need the geometry of a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Lumatrans 1.0"));
    for (const TextCase& t : kControls) {
        // QAbstractButton is the common base of the push buttons and the check boxes, so one loop
        // serves both.
        auto* b = Control<QAbstractButton>(dlg, t.id);
        ASSERT_NE(b, nullptr) << t.id;
        const QString expected = Expected(c.language, t.chinese, t.english);
        EXPECT_EQ(b->text(), expected) << t.id;
        const QKeySequence key = QKeySequence::mnemonic(b->text());
        // For IDC_START the letter 'R' demands Alt+R under every locale; 0 demands that the text
        // has no mnemonic at all.
        if (t.mnemonic)
            EXPECT_EQ(key, QKeySequence(Qt::ALT | Qt::Key(t.mnemonic))) << t.id;
        else
            EXPECT_TRUE(key.isEmpty()) << t.id;
        if (c.language == CLanguage::English)
            ExpectFits(b, b->text());
    }
    // Direct children only, so labels inside other widgets do not shift the indexes that pair each
    // label with its entry in kLabels.
    const QList<QLabel*> labels = dlg.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // Must stop the test on a mismatch: the loop indexes kLabels by label, and a sixth label would
    // read past its five entries.
    ASSERT_EQ(labels.size(), static_cast<int>(std::size(kLabels)));
    for (int i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i]->text(), Expected(c.language, kLabels[i].first, kLabels[i].second));
        // The bottom line shrinks and shortens what is too long by itself;
        // a label may be drawn a little smaller, but whole, mnemonic and all.
        if (labels[i]->objectName() != QLatin1String("IDC_STATUS_LINE")) {
            // Unlike the buttons, the labels are measured in both languages.
            ExpectFits(labels[i], labels[i]->text());
            // At most a fifth smaller than the dialog's font, with 0.01 for rounding: a 10 pt
            // dialog accepts 7.99 pt and up.
            EXPECT_GE(labels[i]->font().pointSizeF(), dlg.font().pointSizeF() * 0.8 - 0.01);
            EXPECT_FALSE(QKeySequence::mnemonic(labels[i]->text()).isEmpty()) << i;
        }
    }
    // Entry 4 is the bottom line, the one the fit check above leaves out.
    EXPECT_EQ(dlg.StatusLine(), Expected(c.language, kLabels[4].first, kLabels[4].second));
    // Read aloud in full where the dialog shortens for room.
    const std::pair<int, std::pair<const char*, const char*>> spoken[] = {
        {IDC_INPUT_PATH, {"打开文件", "File"}},          {IDC_VIDEO_ENCODER, {"视频编码器", "Video encoder"}},
        {IDC_AUDIO_ENCODER, {"音频编码器", "Audio encoder"}}, {IDC_RECORD_VIDEO, {"录制视频", "Record video"}},
        {IDC_RECORD_AUDIO, {"录制音频", "Record audio"}}, {IDC_START, {"启动", "Start"}},
        {IDC_SNAPSHOT, {"截图", "Snapshot"}},
    };
    // These names carry no marker, and they may say more than the control does: the box labelled
    // "Video" is announced as "Record video".
    for (const auto& [id, names] : spoken)
        EXPECT_EQ(dlg.GetDlgItem(id)->accessibleName(), Expected(c.language, names.first, names.second)) << id;
    EXPECT_EQ(NormalStatusText(), dlg.StatusLine());

    // The context menu's About item keeps its A.
    auto* about = dlg.findChild<QAction*>(QStringLiteral("IDM_ABOUTBOX"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), Expected(c.language, "关于 Lumatrans(&A)...", "&About Lumatrans..."));
    EXPECT_EQ(QKeySequence::mnemonic(about->text()), QKeySequence(Qt::ALT | Qt::Key_A));

    // The container list shows its entries in the language, and still
    // names the muxer the same way.
    auto* containers = Control<QComboBox>(dlg, IDC_CONTAINER);
    ASSERT_GT(containers->count(), 0);
    // The lookup goes by the item's data, which stays the Chinese string under every locale; only
    // the displayed text is translated. Code that finds an entry by its data therefore works in
    // both languages.
    const int mkv = containers->findData(QString::fromUtf8("matroska(mkv格式文件)"));
    // findData returns -1 when nothing matches, and the index is used next.
    ASSERT_GE(mkv, 0);
    EXPECT_EQ(containers->itemText(mkv), Expected(c.language, "matroska(mkv格式文件)", "matroska(mkv files)"));
    dlg.hide();
}

TEST_P(Language, AboutBox)
{
    const LocaleCase& c = GetParam();
    CAppTranslation translation{QLocale(QString::fromLatin1(c.locale))};
    CAboutDlg about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.windowTitle(), Expected(c.language, "关于 Lumatrans", "About Lumatrans"));
    const QList<QLabel*> labels = about.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // The icon, then the two lines of text.
    ASSERT_EQ(labels.size(), 3);
    // Index 0 is the icon, so the text starts at 1.
    EXPECT_EQ(labels[1]->text(), Expected(c.language, "Lumatrans，1.0 版", "Lumatrans, version 1.0"));
    EXPECT_EQ(labels[2]->text(),
              Expected(c.language, "版权所有 (C) 2012 Lumatrans 开发者", "© 2012 Lumatrans developers"));
    auto* ok = about.findChild<QPushButton*>(QStringLiteral("IDOK"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), Expected(c.language, "确定", "OK"));
    if (c.language == CLanguage::English)
        for (QWidget* w : {static_cast<QWidget*>(labels[1]), static_cast<QWidget*>(labels[2]), static_cast<QWidget*>(ok)})
            ExpectFits(w, qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : ok->text());
}

// A line of the bottom line with a number in it: the English one keeps
// the number and the file's name.
TEST_P(Language, BottomLine)
{
    // No dialog is needed here: the functions that build the texts are called directly while the
    // translation is installed.
    const LocaleCase& c = GetParam();
    CAppTranslation translation{QLocale(QString::fromLatin1(c.locale))};
    CEngineReport stopped{CReason::ConvertStopped, "/a/b/clip_new_0.mkv", {}};
    // 83,000,000 µs are 83 s, shown as 1:23. Of the path only the file name is kept.
    stopped.atUs = 83'000'000;
    EXPECT_EQ(ReportLine(stopped), Expected(c.language, "转换已被用户停止（1:23 处）：clip_new_0.mkv",
                                            "Conversion stopped by the user (at 1:23): clip_new_0.mkv"));
    // Subtitle lines left out for their times, one and several.
    CEngineReport lines{CReason::ConvertFinished, "/a/b/clip_new_0.mp4", {}};
    lines.subtitleCuesLeftOut = 1;
    EXPECT_EQ(ReportLine(lines), Expected(c.language, "转换完成：clip_new_0.mp4；1 行字幕未保留：时间不合",
                                          "Conversion done: clip_new_0.mp4; 1 subtitle line left out: its times do not fit"));
    // Only the count changes. English switches to the plural in both noun and pronoun, while the
    // Chinese sentence stays the same.
    lines.subtitleCuesLeftOut = 3;
    EXPECT_EQ(ReportLine(lines),
              Expected(c.language, "转换完成：clip_new_0.mp4；3 行字幕未保留：时间不合",
                       "Conversion done: clip_new_0.mp4; 3 subtitle lines left out: their times do not fit"));
    // Soundtracks the sound's Copy converted, one and several.
    CEngineReport copied{CReason::ConvertFinished, "/a/b/clip_new_0.mp4", {}};
    copied.container = "mp4";
    copied.audioConvertedTo = "aac";
    // These numbers appear as they are, with no offset: 2 gives "soundtrack 2".
    copied.audioConverted = {2};
    EXPECT_EQ(ReportLine(copied), Expected(c.language, "转换完成：clip_new_0.mp4；第 2 条音轨已转换为 aac：mp4 无法保持原样",
                                           "Conversion done: clip_new_0.mp4; soundtrack 2 converted to aac: mp4 cannot "
                                           "keep it as it is"));
    // With two entries the line gives their count and then the list, joined by ", " in English and
    // "、" in Chinese.
    copied.audioConverted = {1, 3};
    EXPECT_EQ(ReportLine(copied),
              Expected(c.language, "转换完成：clip_new_0.mp4；2 条音轨（第 1、3 条）已转换为 aac：mp4 无法保持原样",
                       "Conversion done: clip_new_0.mp4; 2 soundtracks (1, 3) converted to aac: mp4 cannot keep them "
                       "as they are"));
    // The reason changes from what the container cannot keep to an input that could not be tried,
    // so "mp4" drops out of the sentence although the field is still set.
    copied.audioCopyTried = false;
    EXPECT_EQ(ReportLine(copied),
              Expected(c.language, "转换完成：clip_new_0.mp4；2 条音轨（第 1、3 条）已转换为 aac：管道输入无法试出能否保持原样",
                       "Conversion done: clip_new_0.mp4; 2 soundtracks (1, 3) converted to aac: an input from a pipe "
                       "cannot be tried for a copy"));
    // One soundtrack with the second reason completes the four pairings of singular or plural with
    // either reason.
    copied.audioConverted = {3};
    EXPECT_EQ(ReportLine(copied),
              Expected(c.language, "转换完成：clip_new_0.mp4；第 3 条音轨已转换为 aac：管道输入无法试出能否保持原样",
                       "Conversion done: clip_new_0.mp4; soundtrack 3 converted to aac: an input from a pipe cannot "
                       "be tried for a copy"));
    EXPECT_EQ(SnapshotFailedText(),
              Expected(c.language, "截图失败：无法保存 PNG 文件", "Snapshot failed: cannot save the PNG file"));
    // The marks: the bottom line, the title's part, and their clearing.
    EXPECT_EQ(MarksLine(5'000'000, 20'000'000, false),
              Expected(c.language, "入点 0:05.00 · 出点 0:20.00 · 15.00 秒", "In 0:05.00 · Out 0:20.00 · 15.00 s"));
    // AV_NOPTS_VALUE means no In mark: its part and the length both disappear. 61,250,000 µs
    // become 1:01.25, and the true flag adds the note on reading from the start.
    EXPECT_EQ(MarksLine(AV_NOPTS_VALUE, 61'250'000, true),
              Expected(c.language, "出点 1:01.25 · 从头读取", "Out 1:01.25 · reads from the start"));
    // The title's form joins the marks with a dash and leaves out the length.
    EXPECT_EQ(MarksTitleText(5'000'000, 20'000'000),
              Expected(c.language, "入点 0:05.00 – 出点 0:20.00", "In 0:05.00 – Out 0:20.00"));
    EXPECT_EQ(MarksClearedText(), Expected(c.language, "入点和出点已清除", "In and Out cleared"));
}

// Every Chinese region expects the same texts; German, French and the plain C locale fall back to
// English.
INSTANTIATE_TEST_SUITE_P(Locales, Language,
                         ::testing::Values(LocaleCase{"zh_CN", CLanguage::Chinese},
                                           LocaleCase{"zh_TW", CLanguage::Chinese},
                                           LocaleCase{"zh_HK", CLanguage::Chinese},
                                           LocaleCase{"C", CLanguage::English},
                                           LocaleCase{"en_US", CLanguage::English},
                                           LocaleCase{"de_DE", CLanguage::English},
                                           LocaleCase{"fr_FR", CLanguage::English}),
                         [](const auto& info) {
                             // googletest accepts only letters, digits and underscores in such a
                             // name, so a locale written like "de_DE.UTF-8" would not do here.
                             std::string name = info.param.locale;
                             return name;
                         });

// The locale the test runs under (its environment, as ctest sets it: see
// tests/CMakeLists.txt) chose the language when the application started.
TEST(SystemLocale, ChoosesTheLanguage)
{
    const char* expected = std::getenv("LUMATRANS_TEST_LANGUAGE");
    if (!expected)
        GTEST_SKIP() << "run without a locale of its own";
    // Only the exact value "zh" expects Chinese; anything else that is set expects English.
    const CLanguage language = std::string(expected) == "zh" ? CLanguage::Chinese : CLanguage::English;
    // No CAppTranslation is made here, unlike in the tests above: the dialog must show the
    // language already chosen at startup.
    CLumatransDlg dlg;
    EXPECT_EQ(Control<QPushButton>(dlg, IDC_OPEN)->text(), Expected(language, "打开(&O)", "&Open"));
    EXPECT_EQ(dlg.StatusLine(), Expected(language, kLabels[4].first, kLabels[4].second));
}
} // namespace

// Stays outside the unnamed namespace, where a main function would not be the program's entry
// point.
LUMATRANS_QT_DISPLAY_TEST_MAIN()
