// Per-input display state and putting pictures on screen.
#include "engine/media_engine.h"
#include "engine/picture_halve.h"
#include "engine/pixel_format_table.h"

bool CMediaEngine::CreateVideoTexture()
{
    RunOnDisplay([this] { m_pVideoTexture.reset(); });
    if (!m_pVideoDecCtx)
        return true;
    m_srcW = m_pVideoDecCtx->width;
    m_srcH = m_pVideoDecCtx->height;
    m_srcPixFmt = m_pVideoDecCtx->pix_fmt;
    m_srcSar = m_pInFmtCtx && m_videoStream >= 0
                   ? av_guess_sample_aspect_ratio(m_pInFmtCtx.get(), m_pInFmtCtx->streams[m_videoStream], nullptr)
                   : m_pVideoDecCtx->sample_aspect_ratio;
    RotatedGeometry(m_videoRotation, m_srcW, m_srcH, m_srcSar);
    m_texFormat = LookupTextureFormat(m_dispPixFmt);
    if (m_srcPixFmt == AV_PIX_FMT_NONE || m_texFormat == 0 || m_srcW <= 0 || m_srcH <= 0)
        return false;

    if (!CreateAreaTexture())
        return false;

    m_pDecFrame.reset(av_frame_alloc());
    if (!m_pDecFrame)
        return false;
    std::lock_guard<std::mutex> lock(m_areaMutex);
    // The picture keeps its display aspect, centred between black bars.
    m_dispRect = FitPicture(m_srcW, m_srcH, m_srcSar, m_winW, m_winH);
    // A picture shown at half its size or less is kept halved: the display
    // scaler then has a quarter of the samples to read.
    const bool halved = HalvesForDisplay(m_srcPixFmt, m_srcW, m_srcH, m_dispRect.w, m_dispRect.h);
    const int keptW = halved ? m_srcW / 2 : m_srcW;
    const int keptH = halved ? m_srcH / 2 : m_srcH;
    // A failed allocation leaves no buffer, so nothing is ever written
    // into a missing picture.
    if (!m_srcPicture.Alloc(m_srcPixFmt, keptW, keptH) || !m_dispPicture.Alloc(m_dispPixFmt, m_winW, m_winH))
        return false;
    FillBlack(m_dispPicture);
    m_shownRect = SDL_Rect{};
    m_bShownFromSource = false;
    m_dispColours = ColoursOf(m_pVideoDecCtx.get());
    return m_dispScaler.Get(keptW, keptH, m_srcPixFmt, m_dispColours, m_dispRect.w, m_dispRect.h,
                            m_dispPixFmt, PictureColours{},
                            DisplayScaleFlags(keptW, keptH, m_dispRect.w, m_dispRect.h)) != nullptr;
}

bool CMediaEngine::CreateAreaTexture()
{
    m_texFormat = LookupTextureFormat(m_dispPixFmt);
    if (m_texFormat == 0)
        return false;
    bool made = false;
    RunOnDisplay([this, &made] {
        if (!m_pRenderer)
            return;
        m_pVideoTexture.reset(
            SDL_CreateTexture(m_pRenderer.get(), m_texFormat, SDL_TEXTUREACCESS_STREAMING, m_winW, m_winH));
        made = m_pVideoTexture != nullptr;
    });
    return made;
}

void CMediaEngine::DestroyVideoTexture()
{
    RunOnDisplay([this] {
        m_pVideoTexture.reset();
        m_bShowingPicture = false;
    });
    {
        std::lock_guard<std::mutex> lock(m_areaMutex);
        m_dispPicture.Free();
    }
    m_srcPicture.Free();
    m_pDecFrame.reset();
}

bool CMediaEngine::ScaleToDisplay()
{
    std::lock_guard<std::mutex> lock(m_areaMutex);
    return ScaleToDisplayLocked();
}

bool CMediaEngine::ScaleToDisplayLocked()
{
    // The scaler follows the area's size (cached while it stays); the
    // source picture may be kept halved: its own size, not the video's.
    const CPicture& src = m_srcPicture;
    SwsContext* scaler = m_dispScaler.Get(src.width, src.height, src.format, m_dispColours, m_dispRect.w,
                                          m_dispRect.h, m_dispPixFmt, PictureColours{},
                                          DisplayScaleFlags(src.width, src.height, m_dispRect.w, m_dispRect.h));
    if (!ConvertPicture(src, m_dispPicture, scaler, src.height, m_dispRect))
        return false;
    m_shownRect = m_dispRect;
    m_bShownFromSource = true;
    m_scaledGeneration = m_dispGeneration;
    return true;
}

bool CMediaEngine::PresentDisplayPicture(bool* presented)
{
    std::lock_guard<std::mutex> lock(m_areaMutex);
    // The area changed size after the scale: the picture is scaled again
    // for the size it is shown at.
    if (m_scaledGeneration != m_dispGeneration && !ScaleToDisplayLocked()) {
        if (presented)
            *presented = false;
        return false;
    }
    return PresentPicture(&m_dispPicture, presented);
}

bool CMediaEngine::PresentPicture(const CPicture* picture, bool* presented)
{
    if (presented)
        *presented = false;
    bool ok = false;
    bool drawn = false;
    RunOnDisplay([&] {
        SDL_Renderer* renderer = m_pRenderer.get();
        if (!renderer)
            return;
        // A picture is uploaded only at the area's size: one made for
        // another size would be read past its end.
        if (picture && picture->HasBuffer() && m_pVideoTexture && picture->width == m_viewRect.w &&
            picture->height == m_viewRect.h) {
            SDL_Texture* texture = m_pVideoTexture.get();
            if (SDL_UpdateTexture(texture, &m_viewRect, picture->data[0], picture->linesize[0]) != 0)
                return;
            if (SDL_RenderCopy(renderer, texture, &m_viewRect, &m_viewRect) != 0)
                return;
            if (!m_pMarkTexture || SDL_RenderCopy(renderer, m_pMarkTexture.get(), nullptr, &m_markRect) != 0)
                return;
            m_bShowingPicture = true;
            drawn = true;
        } else {
            // Nothing new to draw: show the last frame again. It is composed
            // afresh because a GL back buffer is undefined after a present.
            ComposeFrame();
        }
        SDL_RenderPresent(renderer);
        ok = true;
    });
    if (presented)
        *presented = drawn;
    return ok;
}

bool CMediaEngine::ShowIdlePicture()
{
    bool ok = false;
    RunOnDisplay([this, &ok] {
        if (!m_pRenderer)
            return;
        m_bShowingPicture = false;
        ok = ComposeFrame();
        SDL_RenderPresent(m_pRenderer.get());
    });
    return ok;
}
