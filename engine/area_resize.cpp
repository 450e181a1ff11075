// The video area at a new size (full screen and back): the display thread
// follows the window, then the display picture is remade and the current
// picture shown again, while a play or a conversion goes on.
#include "engine/video_area.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <chrono>
#include <cstddef>

namespace {
// The window's new size reaches SDL through the X server; a server that
// never tells it does not hang the dialog.
constexpr auto kSizeWaitLimit = std::chrono::seconds(2);
constexpr Uint32 kSizePollMs = 2;
} // namespace

int CVideoArea::AreaWidth() const
{
    std::lock_guard<std::mutex> lock(m_areaMutex);
    return m_winW;
}

int CVideoArea::AreaHeight() const
{
    std::lock_guard<std::mutex> lock(m_areaMutex);
    return m_winH;
}

SDL_Rect CVideoArea::ViewRect() const
{
    std::lock_guard<std::mutex> lock(m_areaMutex);
    return m_viewRect;
}

SDL_Rect CVideoArea::WatermarkRect() const
{
    std::lock_guard<std::mutex> lock(m_areaMutex);
    return m_markRect;
}

bool CVideoArea::Resize(int w, int h, bool sourceIsOurs)
{
    if (!m_wnd || w <= 0 || h <= 0)
        return false;
    // Held until the picture is back: whoever shows pictures waits for the
    // new size rather than scale for the old one.
    std::lock_guard<std::mutex> lock(m_areaMutex);
    bool ok = false;
    bool showing = false;
    RunOnDisplay([&] { ok = FollowAreaSize(w, h, showing); });
    return ok && RemakeDisplayPicture(showing, sourceIsOurs);
}

bool CVideoArea::FollowAreaSize(int w, int h, bool& showing)
{
    SDL_Window* window = m_pWindow.get();
    if (!window || !m_pRenderer)
        return false;
    // Only pumped: the events stay queued for the display loop (exposes).
    const auto giveUp = std::chrono::steady_clock::now() + kSizeWaitLimit;
    int winW = 0, winH = 0;
    for (;;) {
        SDL_PumpEvents();
        SDL_GetWindowSize(window, &winW, &winH);
        if ((winW == w && winH == h) || std::chrono::steady_clock::now() >= giveUp)
            break;
        SDL_Delay(kSizePollMs);
    }
    // SDL's size, not the one asked for: the renderer draws at SDL's.
    PlaceInArea(winW, winH);
    showing = m_bShowingPicture;
    m_bShowingPicture = false;
    if (m_pVideoTexture) {
        m_pVideoTexture.reset(
            SDL_CreateTexture(m_pRenderer.get(), m_texFormat, SDL_TEXTUREACCESS_STREAMING, m_winW, m_winH));
        if (!m_pVideoTexture)
            return false;
    }
    // The idle picture at the new size until the picture comes back.
    ComposeFrame();
    SDL_RenderPresent(m_pRenderer.get());
    return true;
}

bool CVideoArea::RemakeDisplayPicture(bool showing, bool sourceIsOurs)
{
    ++m_dispGeneration;
    if (!m_dispPicture.HasBuffer())
        return true; // no input: the idle picture is up already
    CPicture fresh;
    if (!fresh.Alloc(m_dispPixFmt, m_winW, m_winH)) {
        m_dispPicture.Free();
        return false;
    }
    FillBlack(fresh);
    const CMediaInput::PictureGeometry src = m_input.SourceGeometry();
    m_dispRect = FitPicture(src.width, src.height, src.sampleAspect, m_winW, m_winH);
    const bool rescaled = showing && RescaleShown(m_dispPicture, fresh);
    m_dispPicture.Swap(fresh);
    if (!rescaled)
        m_shownRect = SDL_Rect{};
    if (!showing)
        return true;
    // Nothing else decodes into the source picture between runs: the
    // picture it holds is scaled afresh, as sharp as at open. During a run
    // the picture on screen is what the display picture holds; the run
    // scales its next one for the new size itself.
    if (!(m_bShownFromSource && sourceIsOurs && ScaleToDisplayLocked()) && !rescaled)
        return false;
    bool presented = false;
    return PresentPicture(&m_dispPicture, &presented) && presented;
}

bool CVideoArea::RescaleShown(const CPicture& old, CPicture& fresh)
{
    const SDL_Rect from = m_shownRect;
    if (!old.HasBuffer() || from.w <= 0 || from.h <= 0 || from.x + from.w > old.width ||
        from.y + from.h > old.height)
        return false;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(old.format);
    if (!d || !(d->flags & AV_PIX_FMT_FLAG_RGB) || (d->flags & AV_PIX_FMT_FLAG_PLANAR))
        return false;
    // A picture of the decoder's own has its true aspect; one the feeder
    // showed keeps the shape it had.
    const SDL_Rect to =
        m_bShownFromSource ? m_dispRect : FitPicture(from.w, from.h, AVRational{1, 1}, fresh.width, fresh.height);
    SwsPtr scaler(sws_getContext(from.w, from.h, old.format, to.w, to.h, fresh.format,
                                 DisplayScaleFlags(from.w, from.h, to.w, to.h), nullptr, nullptr, nullptr));
    int steps[4] = {};
    av_image_fill_max_pixsteps(steps, nullptr, d);
    const uint8_t* planes[4] = {old.data[0] + static_cast<ptrdiff_t>(from.y) * old.linesize[0] +
                                    static_cast<ptrdiff_t>(from.x) * steps[0],
                                nullptr, nullptr, nullptr};
    const int strides[4] = {old.linesize[0], 0, 0, 0};
    if (!scaler || !ScaleInto(scaler.get(), planes, strides, from.h, fresh, to))
        return false;
    m_shownRect = to;
    return true;
}
