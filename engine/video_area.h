#pragma once
// The video area: its child window, the display thread (the only thread
// that calls SDL's video functions) and its tasks, the renderer and its
// textures, the watermark, and the display picture that the input's
// pictures are scaled into before they are presented.

#include "engine/ffmpeg_raii.h"
#include "engine/media_input.h"
#include "engine/picture.h"
#include "engine/picture_scale.h"
#include "engine/play_bar.h"
#include "engine/sdl_raii.h"
#include "platform/native_window.h"
#include "platform/notify.h"

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CVideoArea {
public:
    // Taken for a screen whose refresh rate is not known.
    static constexpr double kUnknownRefreshHz = 60.0;

    // input: whose pictures the area shows (the source picture and its
    // geometry, fixed when the video texture is made).
    explicit CVideoArea(CMediaInput& input);
    CVideoArea(const CVideoArea&) = delete;
    CVideoArea& operator=(const CVideoArea&) = delete;

    // ---- making and ending the area (display_thread.cpp, area_resize.cpp)
    // Makes the video child window inside parent at rect, adopts it for SDL
    // on the display thread, draws the idle picture. notify receives the
    // finished messages. False when the area exists already or cannot be
    // made.
    bool Create(CNativeParent& parent, const WindowRect& rect, NotifyHandle notify);
    // Ends the display thread and what it made; the area shows nothing
    // afterwards.
    void Release();
    // The watermark's text goes (after Release).
    void FreeWatermark() { m_pMarkSurface.reset(); }
    // The dialog's thread only: the area's window now has w x h device
    // pixels. Waits for SDL to see that size, remakes what depends on it
    // (video texture, view and watermark places, display picture) and shows
    // the current picture, or the idle picture, again at the new size. A
    // running play or conversion goes on: sourceIsOurs is false then (the
    // run decodes into the source picture, or shows pictures of its own).
    // False without an area.
    bool Resize(int w, int h, bool sourceIsOurs);
    // The display thread's body; its argument is the area.
    static int EventThread(void* areaArg);

    // ---- display and watermark (watermark.cpp, video_display.cpp)
    bool CreateWatermark();
    // The input's picture geometry fixed, and the video texture, the source
    // and display pictures and the display scaler made for it.
    bool CreateVideoTexture();
    // (Re)makes the video texture at the area's size in the display format,
    // which PresentPicture fills; the part of CreateVideoTexture that needs
    // no input. False without a renderer.
    bool CreateAreaTexture();
    // The video texture and the work pictures go (the input closes).
    void DestroyVideoTexture();
    void ResetDisplayScaler();
    // Shows a display picture (the display format at window size) with the
    // watermark. FALSE: nothing presented (no renderer, or a draw failed).
    // TRUE with presented false: no picture or no video texture; the last
    // frame was presented again. TRUE with presented true: drawn and shown.
    bool PresentPicture(const CPicture* picture, bool* presented = nullptr);
    // The picture last decoded, scaled into the display picture (the area's
    // size, aspect kept, bars black); false when the scale fails. Whoever
    // shows pictures in the current mode.
    bool ScaleToDisplay();
    // Presents the display picture; scaled again first when the area's size
    // changed since ScaleToDisplay, so that it always fits the area.
    bool PresentDisplayPicture(bool* presented);
    // Draws and presents the idle picture: black with the watermark.
    bool ShowIdlePicture();
    // Composes the current frame (last picture or idle picture, watermark on
    // top, never the play bar) and reads it back as RGB24, rows of w * 3
    // bytes; the frame goes on screen again with the bar. False without a
    // renderer or when the read fails.
    bool ReadBack(std::vector<uint8_t>& rgb, int& w, int& h);
    // The play bar to draw over the frames on screen (CPlayBar): set by the
    // dialog's thread, where a change shows the last frame again with it;
    // read by any thread.
    void SetPlayBar(const CPlayBar& bar);
    CPlayBar PlayBar() const;
    // Runs fn on the display thread (inline when called on it, or when there
    // is no display thread) and waits for it.
    void RunOnDisplay(const std::function<void()>& fn);
    // sws_scale of srcHeight rows into the rectangle into of dst; FALSE when
    // a picture has no buffer or its size or format does not match the
    // scaler, or no row was written.
    static bool ConvertPicture(const CPicture& src, CPicture& dst, SwsContext* scaler, int srcHeight,
                               const SDL_Rect& into);

    // ---- the display picture for a conversion's feeder, which scales its
    // pictures into it itself: DisplayPicture, DisplayGeneration and
    // NoteFedPicture only while holding the lock LockDisplay gives.
    std::unique_lock<std::mutex> LockDisplay() const { return std::unique_lock<std::mutex>(m_areaMutex); }
    CPicture& DisplayPicture() { return m_dispPicture; }
    uint32_t DisplayGeneration() const { return m_dispGeneration; }
    // A picture of the feeder's own now lies at rect in the display picture.
    void NoteFedPicture(const SDL_Rect& rect)
    {
        m_shownRect = rect;
        m_bShownFromSource = false;
    }
    // Whether the display picture and its scaler are ready for the input's
    // pictures (an input with video opened); under the lock.
    bool DisplayReady() const;
    // Where the input's picture is shown in the area now; any thread (under
    // the lock).
    SDL_Rect ShownRect() const;

    // ---- watermark settings: the dialog's thread
    // Watermark size per point (the area's device pixels per logical
    // pixel); set before the video area is made, then CreateWatermark.
    void SetWatermarkScale(double scale) { m_markScale = scale; }
    double WatermarkScale() const { return m_markScale; }
    // Replaces how the watermark's font file is found (before
    // CreateWatermark); lets a missing font be exercised.
    void SetFontLocator(std::function<std::string()> locator) { m_fontLocator = std::move(locator); }

    // ---- the area as made: any thread once Create returned
    // Its size in device pixels (0 x 0 before), the part pictures are
    // drawn in, and where the watermark goes (the watermark's size; 0 x 0
    // without one). A resize changes them: they are read under the area's
    // lock.
    int AreaWidth() const;
    int AreaHeight() const;
    SDL_Rect ViewRect() const;
    SDL_Rect WatermarkRect() const;
    // Whether the child window exists, and its native handle (0: none).
    bool HasWindow() const { return m_wnd != nullptr; }
    uintptr_t VideoWindowHandle() const { return m_wnd ? m_wnd->NativeHandle() : 0; }
    NotifyHandle NotifyTarget() const { return m_hNotifyWnd; }
    // Whether the watermark's text was rendered (its font found).
    bool HasWatermark() const { return m_pMarkSurface != nullptr; }
    bool HasDisplayThread() const { return static_cast<bool>(m_pEventThread); }
    // The display thread's objects, for their identity and existence only:
    // ask while the display thread is idle (after Create or a RunOnDisplay
    // returned).
    const SDL_Window* VideoWindow() const { return m_pWindow.get(); }
    const SDL_Renderer* VideoRenderer() const { return m_pRenderer.get(); }
    bool HasVideoTexture() const { return m_pVideoTexture != nullptr; }
    bool HasWatermarkTexture() const { return m_pMarkTexture != nullptr; }

private:
    // Display-thread side of Create: adopt, renderer, watermark texture,
    // idle picture.
    bool SetUpDisplay(uintptr_t nativeWindow);
    void TearDownDisplay();
    // Draws the current frame into the renderer (no present); withBar: the
    // play bar over it, as the frame goes on screen.
    bool ComposeFrame(bool withBar = true);
    // Draws the play bar over what the renderer holds, when it is on; the
    // display thread.
    void DrawPlayBar();
    // PresentPicture, with the position of the picture given (from the
    // input's start) for the play bar's marker; none: it stays.
    bool PresentAt(const CPicture* picture, bool* presented, std::optional<int64_t> posUs);
    // Display-thread side of Resize: waits (bounded) until SDL sees the
    // window at w x h, then takes its size and remakes the video texture.
    // showing: whether a picture was on screen; when not, the idle picture
    // is shown again here.
    bool FollowAreaSize(int w, int h, bool& showing);
    // The area's size, view and the watermark's place (top centre) for a
    // window of w x h; the display thread.
    void PlaceInArea(int w, int h);
    // Resize's work under m_areaMutex: the display picture at the new size
    // with the picture shown before scaled into it.
    bool RemakeDisplayPicture(bool showing, bool sourceIsOurs);
    // Scales the picture last put into old (at m_shownRect) into fresh;
    // where it went.
    bool RescaleShown(const CPicture& old, CPicture& fresh);
    bool ScaleToDisplayLocked();
    void ServeDisplayTasks(std::unique_lock<std::mutex>& lock);

    // ================================================================ state
    // Threads: the dialog's thread (every public call above, unless said
    // otherwise), the display thread (EventThread), and whoever shows
    // pictures in the current mode (the video thread of a play run, the
    // conversion's display feeder).

    // The input whose pictures are shown: its source picture is read by
    // whoever shows pictures in the current mode (see the input's groups).
    CMediaInput& m_input;

    // ---- set-up: the dialog's thread, before any other thread exists
    // Written by the constructor, Create and the dialog before it makes the
    // video area; read-only while other threads run (they are started
    // after these are set, which hands them over).
    std::unique_ptr<CNativeWindow> m_wnd;
    NotifyHandle m_hNotifyWnd; // posting is thread-safe (its own lock)
    AVPixelFormat m_dispPixFmt = AV_PIX_FMT_RGB565LE;
    SurfacePtr m_pMarkSurface;
    int m_markW = 0;
    int m_markH = 0;
    // Watermark size per point (the area's device pixels per logical
    // pixel); set before the video area is made.
    double m_markScale = 1.0;
    // Finds the watermark's font file; replaceable so that a missing font
    // can be exercised.
    std::function<std::string()> m_fontLocator;

    // ---- video area geometry: written by the display thread
    // SetUpDisplay fills these before the display thread raises
    // m_bDisplayStarted under m_displayMutex; Create waits for that flag.
    // Afterwards only Resize changes them, on the display thread while the
    // dialog's thread holds m_areaMutex for it: the display thread reads
    // them freely, the dialog's thread (the only resizer) too, any other
    // thread under m_areaMutex. (m_markRect's size is the watermark's, set
    // by the constructor before the display thread starts.)
    SDL_Rect m_viewRect{};
    SDL_Rect m_markRect{};
    int m_winW = 0;
    int m_winH = 0;

    // ---- SDL video objects: display thread only
    // Other threads reach them through RunOnDisplay (the task is handed over
    // under m_displayMutex). Before the display thread starts and after
    // Release has joined it, the dialog's thread. The dialog's thread only
    // asks whether m_pWindow exists, which the set-up hand-over covers.
    SdlWindowPtr m_pWindow;
    RendererPtr m_pRenderer;
    TexturePtr m_pMarkTexture;
    TexturePtr m_pVideoTexture;
    bool m_bShowingPicture = false; // the last frame had a picture
    // Where the picture on screen is from the input's start, for the play
    // bar's marker (AV_NOPTS_VALUE: not known); set as a picture is drawn.
    int64_t m_barPosUs = AV_NOPTS_VALUE;

    // ---- the display thread's start, stop and task queue
    // m_pEventThread: the dialog's thread (Create starts it, Release joins
    // it). The rest: guarded by m_displayMutex, except the thread's id, an
    // atomic.
    CSdlThread m_pEventThread;
    std::mutex m_displayMutex;
    std::condition_variable m_displayCond;
    struct DisplayTask {
        const std::function<void()>* fn;
        bool done;
    };
    std::deque<DisplayTask*> m_displayTasks; // guarded by m_displayMutex
    bool m_bDisplayQuit = false;             // guarded by m_displayMutex
    bool m_bDisplayStarted = false;          // guarded by m_displayMutex
    bool m_bDisplayRunning = false;          // guarded by m_displayMutex
    bool m_bAreaReady = false;               // guarded by m_displayMutex
    std::atomic<SDL_threadID> m_displayThreadId{0};

    // ---- the video texture's format: written with the video texture
    // (CreateVideoTexture, CreateAreaTexture) before the display thread's
    // task that makes the texture, read there and by a resize's.
    Uint32 m_texFormat = 0;

    // ---- the display picture: guarded by m_areaMutex
    // Used by whoever shows pictures in the current mode (the dialog's
    // thread at open and between runs, the video thread in play, the
    // conversion's display feeder), and remade at a new size by Resize on
    // the dialog's thread. A picture is scaled under the lock and presented
    // under it after a look at m_dispGeneration (scaled again when the size
    // changed in between), so it is never scaled for one size and shown at
    // another, and no buffer goes while it is read. m_dispPicture is the
    // area's size; the decoded picture is scaled into m_dispRect (display
    // aspect kept) and the bars around it stay black. m_shownRect: where the
    // picture last put into m_dispPicture lies, and whether it came from the
    // input's source picture (ScaleToDisplay) rather than from the
    // conversion's feeder. m_dispGeneration counts the area's sizes.
    mutable std::mutex m_areaMutex;
    CPicture m_dispPicture;
    SDL_Rect m_dispRect{};
    CColourScaler m_dispScaler;
    PictureColours m_dispColours; // the decoder's colours at open
    SDL_Rect m_shownRect{};
    bool m_bShownFromSource = false;
    uint32_t m_dispGeneration = 0;
    // The generation ScaleToDisplay last scaled for.
    uint32_t m_scaledGeneration = 0;
    // The position of the picture ScaleToDisplay last scaled, from the
    // input's start (AV_NOPTS_VALUE: none); handed to the display thread
    // with its present.
    int64_t m_shownPosUs = AV_NOPTS_VALUE;

    // ---- the play bar: guarded by m_barMutex
    // Written by the dialog's thread (SetPlayBar), read by the display
    // thread as it draws. A leaf lock: nothing is taken or waited for under
    // it, so any thread may take it while holding m_areaMutex or while the
    // display thread serves it.
    mutable std::mutex m_barMutex;
    CPlayBar m_playBar;
};
