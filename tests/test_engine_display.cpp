#include "engine/clocks.h"
#include "engine/media_engine.h"
#include "platform/x11_window.h"
#include "tests/support/display_main.h"
#include "tests/support/pixels.h"
#include "tests/support/notify_recorder.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace {
constexpr int kAreaW = 436;
constexpr int kAreaH = 266;

bool IsBlack(const Rgb& p)
{
    return p.r == 0 && p.g == 0 && p.b == 0;
}

class EngineDisplay : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_parent.Valid()); }
    CX11Parent m_parent{kAreaW + 20, kAreaH + 20};
    CNotifyRecorder m_notify;
    const WindowRect m_rect{10, 10, kAreaW, kAreaH};
};
} // namespace

TEST_F(EngineDisplay, ConstructAndDestroyRepeatedly)
{
    for (int i = 0; i < 3; ++i) {
        {
            CMediaEngine engine;
            EXPECT_EQ(g_pEngine, &engine);
            EXPECT_NE(engine.AudioBuffer(), nullptr);
        }
        EXPECT_EQ(g_pEngine, nullptr);
        {
            CMediaEngine engine;
            ASSERT_TRUE(engine.CreateVideoArea(m_parent, m_rect, m_notify.Handle()));
            EXPECT_TRUE(engine.HasDisplayThread());
        }
        EXPECT_EQ(g_pEngine, nullptr);
    }
}

TEST_F(EngineDisplay, IdlePictureIsBlackWithCentredWatermark)
{
    CMediaEngine engine;
    ASSERT_TRUE(engine.HasWatermark()) << "the watermark font was not found";
    ASSERT_TRUE(engine.CreateVideoArea(m_parent, m_rect, m_notify.Handle()));
    EXPECT_EQ(engine.AreaWidth(), kAreaW);
    EXPECT_EQ(engine.AreaHeight(), kAreaH);
    // 5 pixels below the top edge; centred (measured on the pixels below).
    EXPECT_EQ(engine.WatermarkRect().y, 5);

    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(engine.ReadVideoArea(rgb, w, h));
    ASSERT_EQ(w, kAreaW);
    ASSERT_EQ(h, kAreaH);
    const SDL_Rect box = BrightBox(rgb, w, h, 200);
    ASSERT_GT(box.w, 0) << "no white watermark pixels";
    const SDL_Rect& mark = engine.WatermarkRect();
    EXPECT_GE(box.x, mark.x);
    EXPECT_GE(box.y, mark.y);
    EXPECT_LE(box.x + box.w, mark.x + mark.w);
    EXPECT_LE(box.y + box.h, mark.y + mark.h);
    // Centred: the text's left and right margins inside the area match.
    EXPECT_NEAR(box.x, kAreaW - (box.x + box.w), 4);
    // Everything outside the watermark's rectangle is opaque black.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inMark = x >= mark.x && x < mark.x + mark.w && y >= mark.y && y < mark.y + mark.h;
            if (!inMark) {
                ASSERT_TRUE(IsBlack(PixelAt(rgb, w, x, y))) << x << "," << y;
            }
        }
}

TEST_F(EngineDisplay, SecondVideoAreaIsRefusedAndChangesNothing)
{
    CMediaEngine engine;
    ASSERT_TRUE(engine.CreateVideoArea(m_parent, m_rect, m_notify.Handle()));
    const SDL_Window* window = engine.VideoWindow();
    const SDL_Renderer* renderer = engine.VideoRenderer();
    EXPECT_FALSE(engine.CreateVideoArea(m_parent, WindowRect{0, 0, 50, 50}, nullptr));
    EXPECT_EQ(engine.VideoWindow(), window);
    EXPECT_EQ(engine.VideoRenderer(), renderer);
    EXPECT_EQ(engine.NotifyTarget(), m_notify.Handle());
    EXPECT_EQ(engine.AreaWidth(), kAreaW);
}

TEST_F(EngineDisplay, PresentPictureOutcomes)
{
    CMediaEngine engine;
    bool presented = true;
    // No renderer.
    EXPECT_FALSE(engine.PresentPicture(nullptr, &presented));
    EXPECT_FALSE(presented);

    ASSERT_TRUE(engine.CreateVideoArea(m_parent, m_rect, m_notify.Handle()));
    CPicture picture;
    ASSERT_TRUE(picture.Alloc(AV_PIX_FMT_RGB565LE, kAreaW, kAreaH));
    // No picture.
    presented = true;
    EXPECT_TRUE(engine.PresentPicture(nullptr, &presented));
    EXPECT_FALSE(presented);
    // A picture, but no video texture yet.
    presented = true;
    EXPECT_TRUE(engine.PresentPicture(&picture, &presented));
    EXPECT_FALSE(presented);
    EXPECT_TRUE(engine.PresentPicture(&picture));
    // With the texture: drawn. A picture of another size than the area's
    // (made before a resize) is never read: the last frame again.
    ASSERT_TRUE(engine.CreateAreaTexture());
    EXPECT_TRUE(engine.PresentPicture(&picture, &presented));
    EXPECT_TRUE(presented);
    CPicture smaller;
    ASSERT_TRUE(smaller.Alloc(AV_PIX_FMT_RGB565LE, kAreaW / 2, kAreaH / 2));
    EXPECT_TRUE(engine.PresentPicture(&smaller, &presented));
    EXPECT_FALSE(presented);
}

TEST_F(EngineDisplay, PictureFromAnotherThreadShowsUnderTheWatermark)
{
    CMediaEngine engine;
    ASSERT_TRUE(engine.CreateVideoArea(m_parent, m_rect, m_notify.Handle()));
    ASSERT_TRUE(engine.CreateAreaTexture());
    ASSERT_TRUE(engine.HasVideoTexture());

    // Pure red in RGB565 little-endian, with a blue bottom half.
    CPicture picture;
    ASSERT_TRUE(picture.Alloc(AV_PIX_FMT_RGB565LE, kAreaW, kAreaH));
    for (int y = 0; y < kAreaH; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(picture.data[0] + static_cast<size_t>(y) * picture.linesize[0]);
        for (int x = 0; x < kAreaW; ++x)
            row[x] = y < kAreaH / 2 ? 0xF800 : 0x001F;
    }
    bool ok = false, presented = false;
    std::thread presenter([&] { ok = engine.PresentPicture(&picture, &presented); });
    presenter.join();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(presented);

    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(engine.ReadVideoArea(rgb, w, h));
    const Rgb top = PixelAt(rgb, w, 3, kAreaH / 2 - 3);
    const Rgb bottom = PixelAt(rgb, w, w - 3, kAreaH - 3);
    EXPECT_GT(top.r, 240);
    EXPECT_LT(top.g, 16);
    EXPECT_LT(top.b, 16);
    EXPECT_LT(bottom.r, 16);
    EXPECT_GT(bottom.b, 240);
    // The watermark stays on top of the picture.
    const SDL_Rect box = BrightBox(rgb, w, h, 200);
    EXPECT_GT(box.w, 0);
    EXPECT_GE(box.y, 5);
    EXPECT_LE(box.y + box.h, engine.WatermarkRect().y + engine.WatermarkRect().h);
}

TEST_F(EngineDisplay, MissingFontGivesPlainBlackIdlePicture)
{
    CMediaEngine engine;
    engine.SetFontLocator([] { return std::string("/nonexistent/ARIAL.TTF"); });
    EXPECT_FALSE(engine.CreateWatermark());
    EXPECT_FALSE(engine.HasWatermark());
    ASSERT_TRUE(engine.CreateVideoArea(m_parent, m_rect, m_notify.Handle()));
    EXPECT_FALSE(engine.HasWatermarkTexture());
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(engine.ReadVideoArea(rgb, w, h));
    EXPECT_EQ(BrightBox(rgb, w, h, 0).w, 0) << "the idle picture must be plain black";
    // Without a watermark no picture can be presented.
    ASSERT_TRUE(engine.CreateAreaTexture());
    CPicture picture;
    ASSERT_TRUE(picture.Alloc(AV_PIX_FMT_RGB565LE, w, h));
    bool presented = true;
    EXPECT_FALSE(engine.PresentPicture(&picture, &presented));
    EXPECT_FALSE(presented);
}

TEST_F(EngineDisplay, AreaThatCannotBeMadeFailsAndEngineStillShutsDown)
{
    struct NoWindowParent : CNativeParent {
        std::unique_ptr<CNativeWindow> CreateChild(const WindowRect&) override { return nullptr; }
    } noWindow;
    CMediaEngine engine;
    EXPECT_FALSE(engine.CreateVideoArea(noWindow, m_rect, m_notify.Handle()));
    EXPECT_FALSE(engine.HasDisplayThread());
    EXPECT_EQ(engine.VideoRenderer(), nullptr);
    bool presented = true;
    EXPECT_FALSE(engine.PresentPicture(nullptr, &presented));
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    EXPECT_FALSE(engine.ReadVideoArea(rgb, w, h));
    // A later attempt with a real parent still works.
    EXPECT_TRUE(engine.CreateVideoArea(m_parent, m_rect, m_notify.Handle()));
}

TEST_F(EngineDisplay, ExposeRedrawsTheArea)
{
    CMediaEngine engine;
    ASSERT_TRUE(engine.CreateVideoArea(m_parent, m_rect, m_notify.Handle()));
    const auto window = static_cast<Window>(engine.VideoWindowHandle());
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(display, nullptr);
    const SDL_Rect mark = engine.WatermarkRect();

    // Counts the watermark's white pixels as the X server holds them.
    auto whitePixelsOnScreen = [&] {
        XImage* image = XGetImage(display.get(), window, mark.x, mark.y, static_cast<unsigned>(mark.w),
                                  static_cast<unsigned>(mark.h), AllPlanes, ZPixmap);
        if (!image)
            return -1;
        int white = 0;
        for (int y = 0; y < mark.h; ++y)
            for (int x = 0; x < mark.w; ++x)
                if ((XGetPixel(image, x, y) & 0xFFFFFF) == 0xFFFFFF)
                    ++white;
        XDestroyImage(image);
        return white;
    };
    auto waitForWhite = [&](bool wanted) {
        for (int i = 0; i < 40; ++i) {
            if ((whitePixelsOnScreen() > 0) == wanted)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    };
    ASSERT_TRUE(waitForWhite(true)) << "the idle picture never reached the screen";

    // Wipe the window without telling anyone: the watermark is gone.
    XClearArea(display.get(), window, 0, 0, 0, 0, False);
    XSync(display.get(), False);
    ASSERT_TRUE(waitForWhite(false));
    // The same wipe with an expose: the display thread must draw again.
    XClearArea(display.get(), window, 0, 0, 0, 0, True);
    XSync(display.get(), False);
    EXPECT_TRUE(waitForWhite(true)) << "an expose did not redraw the video area";
}

LUMATRANS_DISPLAY_TEST_MAIN()
