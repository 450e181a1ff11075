#include "engine/media_engine.h"

#include "engine/clocks.h"
#include "engine/io_interrupt.h"
#include "platform/font.h"

namespace {
// SDL's subsystem counts are not atomic: start-up and shut-down are
// serialised across engines.
std::mutex g_sdlInitMutex;
} // namespace

bool ReadFlag(CCriticalSection& cs, const bool& flag)
{
    std::lock_guard<CCriticalSection> lock(cs);
    return flag;
}

void WriteFlag(CCriticalSection& cs, bool& flag, bool value)
{
    std::lock_guard<CCriticalSection> lock(cs);
    flag = value;
}

CMediaEngine::CMediaEngine()
    : m_fontLocator(FindWatermarkFontFile), m_input(InputInterrupt(*this), [this] {
          std::lock_guard<std::mutex> lock(m_areaMutex);
          return m_dispRect;
      })
{
    g_pEngine = this;
    // FFmpeg's messages are never printed; the last error line is kept to
    // say why something failed.
    CaptureFFmpegLog();
    {
        std::lock_guard<std::mutex> lock(g_sdlInitMutex);
        // Signals belong to the application, not to SDL.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Pictures reach the renderer already scaled to the area's size, so
        // it only copies them and blends the watermark: the software
        // renderer on the window system's own framebuffer does that without
        // loading a GL driver (a software GL costs ~60 MiB and threads of
        // its own). The environment (SDL_RENDER_DRIVER) can still choose.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // One at a time, so that a machine without a display still gets
        // its timer and audio.
        SDL_InitSubSystem(SDL_INIT_TIMER);
        SDL_InitSubSystem(SDL_INIT_AUDIO);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    CreateWatermark();
}

CMediaEngine::~CMediaEngine()
{
    Release();
    if (g_pEngine == this)
        g_pEngine = nullptr;
}

void CMediaEngine::Release()
{
    if (m_bReleased)
        return;
    m_bReleased = true;
    // Whatever sits in the input's or output's I/O gives up from now on.
    BeginIoRelease(*this);
    StopPlayback();
    StopConversion();
    CloseInput();

    // The display thread ends on our own request, which cannot be lost the
    // way an event in a full SDL queue can.
    {
        std::lock_guard<std::mutex> lock(m_displayMutex);
        m_bDisplayQuit = true;
    }
    m_displayCond.notify_all();
    m_pEventThread.Wait();
    TearDownDisplay(); // what a display thread that never ran left behind

    CloseAudioDevice();
    m_input.FreeAudioBuffer();
    m_pMarkSurface.reset();
    {
        std::lock_guard<std::mutex> lock(g_sdlInitMutex);
        SDL_Quit();
    }
}

bool CMediaEngine::CreateVideoArea(CNativeParent& parent, const WindowRect& rect, NotifyHandle notify)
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

void CMediaEngine::ResetPositions()
{
    m_outputPosUs = 0;
    m_playPosUs = 0;
}

bool CMediaEngine::OpenInput(const std::string& path)
{
    StopPlayback();
    StopConversion();
    CloseInput();
    BeginReport(*this);
    if (!m_pWindow)
        return ReportFailure(*this, CReason::OpenNoVideoArea);
    // A failed open leaves nothing half open behind: a later Start then
    // finds no input and refuses.
    CMediaInput::OpenFault fault;
    bool ok = true;
    if (!m_input.Open(path, fault))
        ok = fault.reason == CReason::None ? ReportOpenError(*this, fault.averror)
                                           : ReportFailure(*this, fault.reason, fault.subject);
    ok = ok && (ShowFirstPicture() || ReportFailure(*this, CReason::OpenNoPicture));
    if (ok && !m_input.FinishOpen())
        ok = ReportOpenError(*this, AVERROR(ETIMEDOUT));
    if (!ok)
        CloseInput();
    return ok;
}

bool CMediaEngine::ShowFirstPicture()
{
    if (!m_input.VideoDecoder()) {
        ShowIdlePicture();
        return true;
    }
    if (!CreateVideoTexture())
        return false;
    bool gotPicture = false;
    if (!m_input.DecodeFirstPicture(gotPicture))
        return false;
    if (!gotPicture)
        return true;
    if (!ScaleToDisplay())
        return false;
    bool presented = false;
    PresentDisplayPicture(&presented);
    return presented;
}

void CMediaEngine::CloseInput()
{
    m_dispScaler.Reset();
    DestroyVideoTexture();
    m_input.Close();
}

bool CMediaEngine::RewindInput()
{
    if (!m_input.Format())
        return false;
    // A new run touches the input only once the previous play run's threads
    // and audio callback are gone.
    if (!JoinEndedPlayback())
        return false;
    ++m_runNumber;
    return m_input.Rewind();
}
