// The display thread: the only thread that calls SDL's video functions. It
// adopts the video window, owns the renderer and its textures, serves
// drawing requests from other threads and re-presents on expose.
#include "engine/video_area.h"
#include "platform/font.h"

#include <SDL_syswm.h>
#ifdef SDL_VIDEO_DRIVER_X11
#include <X11/Xlib.h>
#endif

namespace {
// A queued task or a quit ends the wait at once; window events do not, so an expose may go
// unanswered for up to 50 ms.
constexpr int kEventPollMs = 50;

// SDL does not subscribe to the events of a window it adopted; without
// this no expose would ever reach us.
void SubscribeToExposure(SDL_Window* window)
{
#ifdef SDL_VIDEO_DRIVER_X11
    SDL_SysWMinfo info;
    // SDL reads the version to learn which layout of the struct the caller has, so it must be
    // filled in before the query.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        // The mask replaces whatever this connection had selected on the window before. The flush
        // sends the request now instead of with some later X call.
        XSelectInput(info.info.x11.display, info.info.x11.window, ExposureMask | StructureNotifyMask);
        XFlush(info.info.x11.display);
    }
#else
    (void)window;
#endif
}
} // namespace

int CVideoArea::EventThread(void* areaArg)
{
    auto* area = static_cast<CVideoArea*>(areaArg);
    if (!area)
        return 0;
    area->m_displayThreadId = SDL_ThreadID();
    const bool ready = area->SetUpDisplay(area->m_wnd ? area->m_wnd->NativeHandle() : 0);

    std::unique_lock<std::mutex> lock(area->m_displayMutex);
    area->m_bAreaReady = ready;
    area->m_bDisplayStarted = true;
    area->m_bDisplayRunning = ready;
    area->m_displayCond.notify_all();
    if (!ready)
        return 0;

    for (;;) {
        area->ServeDisplayTasks(lock);
        if (area->m_bDisplayQuit)
            break;
        lock.unlock();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED &&
                area->ComposeFrame())
                SDL_RenderPresent(area->m_pRenderer.get());
        }
        lock.lock();
        area->m_displayCond.wait_for(lock, std::chrono::milliseconds(kEventPollMs), [area] {
            return area->m_bDisplayQuit || !area->m_displayTasks.empty();
        });
    }
    area->ServeDisplayTasks(lock);
    area->m_bDisplayRunning = false;
    lock.unlock();
    area->TearDownDisplay();
    return 0;
}

void CVideoArea::ServeDisplayTasks(std::unique_lock<std::mutex>& lock)
{
    while (!m_displayTasks.empty()) {
        DisplayTask* task = m_displayTasks.front();
        m_displayTasks.pop_front();
        lock.unlock();
        (*task->fn)();
        lock.lock();
        task->done = true;
        m_displayCond.notify_all();
    }
}

void CVideoArea::RunOnDisplay(const std::function<void()>& fn)
{
    std::unique_lock<std::mutex> lock(m_displayMutex);
    if (!m_bDisplayRunning || SDL_ThreadID() == m_displayThreadId.load()) {
        lock.unlock();
        fn();
        return;
    }
    DisplayTask task{&fn, false};
    m_displayTasks.push_back(&task);
    m_displayCond.notify_all();
    m_displayCond.wait(lock, [&task] { return task.done; });
}

bool CVideoArea::SetUpDisplay(uintptr_t nativeWindow)
{
    if (!nativeWindow)
        return false;
    m_pWindow.reset(SDL_CreateWindowFrom(reinterpret_cast<const void*>(nativeWindow)));
    if (!m_pWindow)
        return false;
    SubscribeToExposure(m_pWindow.get());

    int w = 0, h = 0;
    SDL_GetWindowSize(m_pWindow.get(), &w, &h);
    PlaceInArea(w, h);

    // A machine without GL still gets pictures through the software renderer.
    m_pRenderer.reset(SDL_CreateRenderer(m_pWindow.get(), -1, SDL_RENDERER_ACCELERATED));
    if (!m_pRenderer)
        m_pRenderer.reset(SDL_CreateRenderer(m_pWindow.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!m_pRenderer)
        return false;
    if (m_pMarkSurface)
        m_pMarkTexture.reset(SDL_CreateTextureFromSurface(m_pRenderer.get(), m_pMarkSurface.get()));
    SDL_SetRenderDrawColor(m_pRenderer.get(), 0, 0, 0, 255);
    m_bShowingPicture = false;
    ComposeFrame();
    SDL_RenderPresent(m_pRenderer.get());
    return true;
}

void CVideoArea::PlaceInArea(int w, int h)
{
    m_winW = w;
    m_winH = h;
    m_viewRect = SDL_Rect{0, 0, w, h};
    m_markRect.x = (w - m_markW) / 2;
    m_markRect.y = 5;
}

void CVideoArea::TearDownDisplay()
{
    m_bShowingPicture = false;
    m_pVideoTexture.reset();
    m_pMarkTexture.reset();
    m_pRenderer.reset();
    m_pWindow.reset();
}

bool CVideoArea::ComposeFrame(bool withBar)
{
    SDL_Renderer* renderer = m_pRenderer.get();
    if (!renderer)
        return false;
    bool ok = true;
    if (m_bShowingPicture && m_pVideoTexture)
        ok = SDL_RenderCopy(renderer, m_pVideoTexture.get(), &m_viewRect, &m_viewRect) == 0;
    else
        ok = SDL_RenderClear(renderer) == 0;
    if (m_pMarkTexture)
        ok = SDL_RenderCopy(renderer, m_pMarkTexture.get(), nullptr, &m_markRect) == 0 && ok;
    if (withBar)
        DrawPlayBar();
    return ok;
}

bool CVideoArea::ReadBack(std::vector<uint8_t>& rgb, int& w, int& h)
{
    bool ok = false;
    RunOnDisplay([&] {
        SDL_Renderer* renderer = m_pRenderer.get();
        if (!renderer || SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0)
            return;
        // Read from a freshly composed frame: after a present the back
        // buffer of a GL renderer is undefined. The play bar is no part of
        // what is read; it goes over the frame before it is shown again.
        ComposeFrame(false);
        rgb.assign(static_cast<size_t>(w) * h * 3, 0);
        ok = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), w * 3) == 0;
        DrawPlayBar();
        SDL_RenderPresent(renderer);
    });
    return ok;
}

CVideoArea::CVideoArea(CMediaInput& input) : m_input(input), m_fontLocator(FindWatermarkFontFile)
{
}

bool CVideoArea::Create(CNativeParent& parent, const WindowRect& rect, NotifyHandle notify)
{
    if (m_wnd)
        return false;
    m_wnd = parent.CreateChild(rect);
    if (!m_wnd)
        return false;
    m_hNotifyWnd = std::move(notify);
    if (!m_pEventThread.Start(EventThread, "display", this))
        return false;

    std::unique_lock<std::mutex> lock(m_displayMutex);
    m_displayCond.wait(lock, [this] { return m_bDisplayStarted; });
    const bool ready = m_bAreaReady;
    lock.unlock();
    if (!ready)
        m_pEventThread.Wait(); // it has ended already: no renderer, no thread
    return ready;
}

void CVideoArea::Release()
{
    // The display thread ends on our own request, which cannot be lost the
    // way an event in a full SDL queue can.
    {
        std::lock_guard<std::mutex> lock(m_displayMutex);
        m_bDisplayQuit = true;
    }
    m_displayCond.notify_all();
    m_pEventThread.Wait();
    TearDownDisplay(); // what a display thread that never ran left behind
}
