// The dialog on a screen with two device pixels per logical pixel
// (QT_SCALE_FACTOR=2): the video area, its watermark and its snapshots.
#include "app/lumatrans_dlg.h"
#include "app/resource.h"
#include "tests/support/media.h"
#include "tests/support/pixels.h"
#include "tests/support/qt_display_main.h"
#include "tests/support/ui_helpers.h"

#include <QFrame>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

TEST(HighDpi, VideoAreaFillsItsFrameInDevicePixels)
{
    CLumatransDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_DOUBLE_EQ(dlg.devicePixelRatioF(), 2.0) << "QT_SCALE_FACTOR=2 did not take";
    const QRect inside = qobject_cast<QFrame*>(dlg.GetDlgItem(IDC_VIDEO_AREA))->contentsRect();
    EXPECT_EQ(dlg.m_engine.AreaWidth(), inside.width() * 2);
    EXPECT_EQ(dlg.m_engine.AreaHeight(), inside.height() * 2);
    EXPECT_EQ(dlg.m_engine.ViewRect().w, dlg.m_engine.AreaWidth());
    EXPECT_EQ(dlg.m_engine.ViewRect().h, dlg.m_engine.AreaHeight());
}

TEST(HighDpi, WatermarkKeepsItsSizeAgainstTheArea)
{
    // The same text at one device pixel per point: an engine of its own.
    int plainW = 0, plainH = 0;
    {
        CMediaEngine plain;
        ASSERT_GT(plain.WatermarkRect().w, 0);
        plainW = plain.WatermarkRect().w;
        plainH = plain.WatermarkRect().h;
    }
    CLumatransDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QRect inside = qobject_cast<QFrame*>(dlg.GetDlgItem(IDC_VIDEO_AREA))->contentsRect();
    const double plainShare = static_cast<double>(plainW) / inside.width();
    const double share = static_cast<double>(dlg.m_engine.WatermarkRect().w) / dlg.m_engine.AreaWidth();
    EXPECT_NEAR(share, plainShare, plainShare * 0.1)
        << dlg.m_engine.WatermarkRect().w << " of " << dlg.m_engine.AreaWidth();
    EXPECT_NEAR(dlg.m_engine.WatermarkRect().h, plainH * 2, plainH * 0.25);
    // On screen (the idle picture is black): the text's white pixels span
    // about twice the width the same text takes at one device pixel per
    // point, centred across the area, at its top.
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(WaitUntil([&] { return dlg.m_engine.ReadVideoArea(rgb, w, h) && BrightBox(rgb, w, h, 200).w > 0; },
                          5000));
    const SDL_Rect text = BrightBox(rgb, w, h, 200);
    EXPECT_NEAR(text.w, 2.0 * plainW, 0.15 * 2.0 * plainW) << "text " << text.w << " px, plain " << plainW;
    EXPECT_NEAR(text.x, w - (text.x + text.w), 4) << "centred";
    EXPECT_LT(text.y + text.h, h / 2) << "at the top";
}

TEST(HighDpi, SnapshotHasTheAreasDevicePixels)
{
    CLumatransDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(dlg.m_engine.ReadVideoArea(rgb, w, h));
    EXPECT_EQ(w, dlg.m_engine.AreaWidth());
    EXPECT_EQ(h, dlg.m_engine.AreaHeight());

    const std::string path = TestDir() + "/hidpi.png";
    dlg.m_engine.SetSnapshotChooser([path](const std::string&) -> std::optional<std::string> { return path; });
    ASSERT_EQ(dlg.m_engine.TakeSnapshot(), 1);
    const QRect inside = qobject_cast<QFrame*>(dlg.GetDlgItem(IDC_VIDEO_AREA))->contentsRect();
    EXPECT_EQ(Probe(path, "stream=width"), std::to_string(inside.width() * 2));
    EXPECT_EQ(Probe(path, "stream=height"), std::to_string(inside.height() * 2));
}

int main(int argc, char** argv)
{
    // Before Qt starts: every window has two device pixels per logical one.
    setenv("QT_SCALE_FACTOR", "2", 1);
    ::testing::AddGlobalTestEnvironment(new CQtEnvironment);
    return RunDisplayTests(argc, argv);
}
