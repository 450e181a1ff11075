// Per-input display state and putting pictures on screen.
#include "engine/video_area.h"
#include "engine/picture_halve.h"
#include "engine/pixel_format_table.h"

#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Whether pictures of the two formats have the same planes and sizes in
// memory. A scaler keeps some formats under another name of the same layout
// (full range YUVJ as YUV, RGB0 as RGBA), so neither the names nor the
// component counts tell.
bool SameLayout(AVPixelFormat a, AVPixelFormat b, int w, int h)
{
    if (a == b)
        return true;
    const AVPixFmtDescriptor* da = av_pix_fmt_desc_get(a);
    const AVPixFmtDescriptor* db = av_pix_fmt_desc_get(b);
    if (!da || !db || da->log2_chroma_w != db->log2_chroma_w ||
        da->log2_chroma_h != db->log2_chroma_h || av_pix_fmt_count_planes(a) != av_pix_fmt_count_planes(b))
        return false;
    int la[4] = {}, lb[4] = {};
    if (av_image_fill_linesizes(la, a, w) < 0 || av_image_fill_linesizes(lb, b, w) < 0)
        return false;
    for (int i = 0; i < 4; ++i)
        if (la[i] != lb[i])
            return false;
    return av_image_get_buffer_size(a, w, h, 1) == av_image_get_buffer_size(b, w, h, 1);
}
} // namespace

bool CVideoArea::ConvertPicture(const CPicture& src, CPicture& dst, SwsContext* scaler, int srcHeight,
                                  const SDL_Rect& into)
{
    if (!scaler || !src.HasBuffer() || !dst.HasBuffer() || srcHeight <= 0)
        return false;
    // The scaler reads and writes the geometry it was made for: refuse
    // pictures of any other, rather than run off their ends.
    int64_t srcW = 0, srcH = 0, srcFmt = 0, dstW = 0, dstH = 0, dstFmt = 0;
    if (av_opt_get_int(scaler, "srcw", 0, &srcW) < 0 || av_opt_get_int(scaler, "srch", 0, &srcH) < 0 ||
        av_opt_get_int(scaler, "src_format", 0, &srcFmt) < 0 || av_opt_get_int(scaler, "dstw", 0, &dstW) < 0 ||
        av_opt_get_int(scaler, "dsth", 0, &dstH) < 0 || av_opt_get_int(scaler, "dst_format", 0, &dstFmt) < 0)
        return false;
    if (srcW != src.width || srcH != src.height || dstW != into.w || dstH != into.h ||
        srcHeight > src.height ||
        !SameLayout(static_cast<AVPixelFormat>(srcFmt), src.format, src.width, src.height) ||
        !SameLayout(static_cast<AVPixelFormat>(dstFmt), dst.format, dst.width, dst.height))
        return false;
    return ScaleInto(scaler, src.data, src.linesize, srcHeight, dst, into);
}

bool CVideoArea::CreateVideoTexture()
{
    RunOnDisplay([this] { m_pVideoTexture.reset(); });
    if (!m_input.VideoDecoder())
        return true;
    const bool fixed = m_input.FixSourceGeometry();
    m_texFormat = LookupTextureFormat(m_dispPixFmt);
    if (!fixed || m_texFormat == 0)
        return false;

    if (!CreateAreaTexture())
        return false;

    const CMediaInput::PictureGeometry src = m_input.SourceGeometry();
    std::lock_guard<std::mutex> lock(m_areaMutex);
    // The picture keeps its display aspect, centred between black bars.
    m_dispRect = FitPicture(src.width, src.height, src.sampleAspect, m_winW, m_winH);
    // A picture shown at half its size or less is kept halved: the display
    // scaler then has a quarter of the samples to read.
    const bool halved = HalvesForDisplay(src.pixFmt, src.width, src.height, m_dispRect.w, m_dispRect.h);
    const int keptW = halved ? src.width / 2 : src.width;
    const int keptH = halved ? src.height / 2 : src.height;
    // A failed allocation leaves no buffer, so nothing is ever written
    // into a missing picture.
    if (!m_input.AllocPictures(keptW, keptH) || !m_dispPicture.Alloc(m_dispPixFmt, m_winW, m_winH))
        return false;
    FillBlack(m_dispPicture);
    m_shownRect = SDL_Rect{};
    m_bShownFromSource = false;
    m_dispColours = ColoursOf(m_input.VideoDecoder());
    return m_dispScaler.Get(keptW, keptH, src.pixFmt, m_dispColours, m_dispRect.w, m_dispRect.h,
                            m_dispPixFmt, PictureColours{},
                            DisplayScaleFlags(keptW, keptH, m_dispRect.w, m_dispRect.h)) != nullptr;
}

bool CVideoArea::CreateAreaTexture()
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

void CVideoArea::DestroyVideoTexture()
{
    RunOnDisplay([this] {
        m_pVideoTexture.reset();
        m_bShowingPicture = false;
    });
    {
        std::lock_guard<std::mutex> lock(m_areaMutex);
        m_dispPicture.Free();
    }
    m_input.FreePictures();
}

bool CVideoArea::ScaleToDisplay()
{
    std::lock_guard<std::mutex> lock(m_areaMutex);
    return ScaleToDisplayLocked();
}

bool CVideoArea::ScaleToDisplayLocked()
{
    // The scaler follows the area's size (cached while it stays); the
    // source picture may be kept halved: its own size, not the video's.
    const CPicture& src = m_input.SourcePicture();
    SwsContext* scaler = m_dispScaler.Get(src.width, src.height, src.format, m_dispColours, m_dispRect.w,
                                          m_dispRect.h, m_dispPixFmt, PictureColours{},
                                          DisplayScaleFlags(src.width, src.height, m_dispRect.w, m_dispRect.h));
    if (!ConvertPicture(src, m_dispPicture, scaler, src.height, m_dispRect))
        return false;
    m_shownRect = m_dispRect;
    m_bShownFromSource = true;
    m_scaledGeneration = m_dispGeneration;
    const int64_t pts = m_input.PicturePts();
    m_shownPosUs = pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : std::max<int64_t>(0, pts - m_input.InputStartUs());
    return true;
}

bool CVideoArea::PresentDisplayPicture(bool* presented)
{
    std::lock_guard<std::mutex> lock(m_areaMutex);
    // The area changed size after the scale: the picture is scaled again
    // for the size it is shown at.
    if (m_scaledGeneration != m_dispGeneration && !ScaleToDisplayLocked()) {
        if (presented)
            *presented = false;
        return false;
    }
    return PresentAt(&m_dispPicture, presented, m_shownPosUs);
}

bool CVideoArea::PresentPicture(const CPicture* picture, bool* presented)
{
    return PresentAt(picture, presented, std::nullopt);
}

bool CVideoArea::PresentAt(const CPicture* picture, bool* presented, std::optional<int64_t> posUs)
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
            if (posUs)
                m_barPosUs = *posUs;
            DrawPlayBar();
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

bool CVideoArea::ShowIdlePicture()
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

void CVideoArea::ResetDisplayScaler()
{
    m_dispScaler.Reset();
}

bool CVideoArea::DisplayReady() const
{
    return m_dispPicture.HasBuffer() && m_dispScaler.Current();
}

SDL_Rect CVideoArea::ShownRect() const
{
    std::lock_guard<std::mutex> lock(m_areaMutex);
    return m_dispRect;
}

void CVideoArea::SetPlayBar(const CPlayBar& bar)
{
    {
        std::lock_guard<std::mutex> lock(m_barMutex);
        if (bar == m_playBar)
            return;
        m_playBar = bar;
    }
    // A paused run shows no new picture: the last frame goes up again,
    // with the bar as it is now.
    PresentPicture(nullptr);
}

CPlayBar CVideoArea::PlayBar() const
{
    std::lock_guard<std::mutex> lock(m_barMutex);
    return m_playBar;
}

void CVideoArea::DrawPlayBar()
{
    SDL_Renderer* renderer = m_pRenderer.get();
    if (!renderer)
        return;
    const CPlayBarPlace place = PlacePlayBar(PlayBar(), m_barPosUs, m_winW, m_winH, m_markScale);
    if (!place.shown)
        return;
    // The bar only helps to find one's way: a piece that fails to draw
    // leaves the picture shown all the same.
    auto fill = [renderer](const SDL_Color& c, const SDL_Rect& r) {
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRect(renderer, &r);
    };
    fill(kPlayBarTrack, place.track);
    fill(kPlayBarPart, place.part);
    if (place.hasMarker)
        fill(kPlayBarMarker, place.marker);
    // The idle picture is cleared with the renderer's colour: black.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
}
