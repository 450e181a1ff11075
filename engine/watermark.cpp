#include "engine/video_area.h"

#include <SDL_ttf.h>

namespace {
const char kWatermarkText[] = "Code By Dravik   lumatrans.org";
constexpr int kWatermarkPoints = 12;

struct FontCloser {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
// SDL_ttf is started only while the watermark is rendered.
struct TtfSession {
    bool ok = TTF_Init() == 0;
    ~TtfSession()
    {
        if (ok)
            TTF_Quit();
    }
};
} // namespace

bool CVideoArea::CreateWatermark()
{
    m_pMarkSurface.reset();
    TtfSession ttf;
    if (!ttf.ok)
        return false;
    const std::string path = m_fontLocator ? m_fontLocator() : std::string();
    if (path.empty())
        return false;
    // Scaled with the area's device pixels per logical pixel, so that the
    // text keeps its size against the area.
    const int points = static_cast<int>(kWatermarkPoints * m_markScale + 0.5);
    std::unique_ptr<TTF_Font, FontCloser> font(TTF_OpenFont(path.c_str(), points));
    if (!font)
        return false;
    const SDL_Color white{255, 255, 255, 255};
    m_pMarkSurface.reset(TTF_RenderText_Blended(font.get(), kWatermarkText, white));
    if (!m_pMarkSurface)
        return false;
    m_markW = m_markRect.w = m_pMarkSurface->w;
    m_markH = m_markRect.h = m_pMarkSurface->h;
    return true;
}
