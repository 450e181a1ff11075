// The display thread: the only thread that calls SDL's video functions. It
// adopts the video window, owns the renderer and its textures, serves
// drawing requests from other threads and re-presents on expose.
#include "engine/clocks.h"
#include "engine/media_engine.h"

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

// Reports success through m_bAreaReady, not through the return value, which is 0 on every path.
int CMediaEngine::EventThread(void* engineArg)
{
    auto* engine = static_cast<CMediaEngine*>(engineArg);
    if (!engine)
        return 0;
    engine->m_displayThreadId = SDL_ThreadID();
    const bool ready = engine->SetUpDisplay(engine->m_wnd ? engine->m_wnd->NativeHandle() : 0);

    std::unique_lock<std::mutex> lock(engine->m_displayMutex);
    // The flags change under one lock, so whoever sees m_bDisplayStarted also sees the matching
    // result.
    engine->m_bAreaReady = ready;
    engine->m_bDisplayStarted = true;
    engine->m_bDisplayRunning = ready;
    engine->m_displayCond.notify_all();
    if (!ready)
        return 0;

    for (;;) {
        engine->ServeDisplayTasks(lock);
        if (engine->m_bDisplayQuit)
            break;
        // Released while polling and presenting, so that other threads can queue tasks meanwhile.
        // The wait below checks its condition before sleeping, so such a task is not missed.
        lock.unlock();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED &&
                engine->ComposeFrame())
                SDL_RenderPresent(engine->m_pRenderer.get());
        }
        lock.lock();
        engine->m_displayCond.wait_for(lock, std::chrono::milliseconds(kEventPollMs), [engine] {
            return engine->m_bDisplayQuit || !engine->m_displayTasks.empty();
        });
    }
    engine->ServeDisplayTasks(lock);
    // The queue is empty and the lock held here: from now on RunOnDisplay calls directly and
    // queues nothing that no one would serve.
    engine->m_bDisplayRunning = false;
    lock.unlock();
    engine->TearDownDisplay();
    return 0;
}

// Expects the lock held and returns with it held and the queue empty. It is dropped around each
// call, so a task may use RunOnDisplay itself: on this thread that runs directly.
void CMediaEngine::ServeDisplayTasks(std::unique_lock<std::mutex>& lock)
{
    while (!m_displayTasks.empty()) {
        DisplayTask* task = m_displayTasks.front();
        m_displayTasks.pop_front();
        lock.unlock();
        (*task->fn)();
        lock.lock();
        // The task lives on the waiting caller's stack and may vanish once the lock is released
        // after this, so it must not be touched again.
        task->done = true;
        m_displayCond.notify_all();
    }
}

void CMediaEngine::RunOnDisplay(const std::function<void()>& fn)
{
    std::unique_lock<std::mutex> lock(m_displayMutex);
    if (!m_bDisplayRunning || SDL_ThreadID() == m_displayThreadId.load()) {
        lock.unlock();
        fn();
        return;
    }
    // Passing pointers to locals is sound because this function does not return before done is
    // set. The caller must hold no lock that fn needs.
    DisplayTask task{&fn, false};
    m_displayTasks.push_back(&task);
    m_displayCond.notify_all();
    m_displayCond.wait(lock, [&task] { return task.done; });
}

bool CMediaEngine::SetUpDisplay(uintptr_t nativeWindow)
{
    if (!nativeWindow)
        return false;
    m_pWindow.reset(SDL_CreateWindowFrom(reinterpret_cast<const void*>(nativeWindow)));
    if (!m_pWindow)
        return false;
    SubscribeToExposure(m_pWindow.get());

    int w = 0, h = 0;
    SDL_GetWindowSize(m_pWindow.get(), &w, &h);
    // Must precede ComposeFrame, which draws into these rectangles.
    PlaceInArea(w, h);

    // A machine without GL still gets pictures through the software renderer.
    m_pRenderer.reset(SDL_CreateRenderer(m_pWindow.get(), -1, SDL_RENDERER_ACCELERATED));
    if (!m_pRenderer)
        m_pRenderer.reset(SDL_CreateRenderer(m_pWindow.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!m_pRenderer)
        return false;
    if (m_pMarkSurface)
        m_pMarkTexture.reset(SDL_CreateTextureFromSurface(m_pRenderer.get(), m_pMarkSurface.get()));
    // SDL keeps this colour for the renderer; the clear in ComposeFrame relies on it for black.
    SDL_SetRenderDrawColor(m_pRenderer.get(), 0, 0, 0, 255);
    m_bShowingPicture = false;
    ComposeFrame();
    SDL_RenderPresent(m_pRenderer.get());
    return true;
}

// Centres the mark horizontally: an area 640 wide and a mark 100 wide give x = 270. A mark wider
// than the area gets a negative x and loses both ends equally.
void CMediaEngine::PlaceInArea(int w, int h)
{
    m_winW = w;
    m_winH = h;
    m_viewRect = SDL_Rect{0, 0, w, h};
    m_markRect.x = (w - m_markW) / 2;
    m_markRect.y = 5;
}

void CMediaEngine::TearDownDisplay()
{
    // Textures go before the renderer, since destroying a renderer frees its textures too, and the
    // renderer goes before its window.
    m_bShowingPicture = false;
    m_pVideoTexture.reset();
    m_pMarkTexture.reset();
    m_pRenderer.reset();
    m_pWindow.reset();
}

// Draws without presenting; that is left to the caller. The mark is still drawn when the picture's
// copy failed, but the result stays false.
bool CMediaEngine::ComposeFrame()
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
    return ok;
}

bool CMediaEngine::ReadVideoArea(std::vector<uint8_t>& rgb, int& w, int& h)
{
    bool ok = false;
    RunOnDisplay([&] {
        SDL_Renderer* renderer = m_pRenderer.get();
        if (!renderer || SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0)
            return;
        // Read from a freshly composed frame: after a present the back
        // buffer of a GL renderer is undefined.
        ComposeFrame();
        // Rows are packed without padding: 640 x 480 takes 1920 bytes a row and 921600 in all. On
        // an earlier return rgb keeps its old contents.
        rgb.assign(static_cast<size_t>(w) * h * 3, 0);
        ok = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), w * 3) == 0;
        SDL_RenderPresent(renderer);
    });
    return ok;
}
