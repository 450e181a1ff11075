/*
 * Fits a picture into an area and scales it there with swscale. FitPicture chooses the rectangle,
 * CColourScaler::Get supplies a context told the colours of both sides, and ScaleInto writes
 * through a context into a rectangle of a larger picture. That context must have been made for
 * exactly the rectangle's size. FillBlack covers the whole picture, so borders have to be painted
 * before ScaleInto, not after.
 */
#include "engine/picture_scale.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

SDL_Rect FitPicture(int w, int h, AVRational sar, int areaW, int areaH)
{
    const SDL_Rect whole{0, 0, areaW, areaH};
    if (w <= 0 || h <= 0 || areaW <= 0 || areaH <= 0)
        return whole;
    // A ratio without positive terms is unknown and counts as square pixels.
    const double pixel = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    const double aspect = w * pixel / h;
    int fitW = areaW;
    // Full width is tried first, then full height if that is too tall. 1280x720 in an 800x600 area
    // gives 800x450, placed at y = 74: the margin of 75 is rounded down to even.
    int fitH = static_cast<int>(std::lround(areaW / aspect));
    if (fitH > areaH) {
        fitH = areaH;
        fitW = static_cast<int>(std::lround(areaH * aspect));
    }
    // Even sizes and places keep subsampled chroma whole; never empty.
    fitW = std::max(2, std::min(areaW, fitW & ~1));
    fitH = std::max(2, std::min(areaH, fitH & ~1));
    return SDL_Rect{((areaW - fitW) / 2) & ~1, ((areaH - fitH) / 2) & ~1, fitW, fitH};
}

PictureColours ColoursOf(const AVFrame* frame)
{
    return frame ? PictureColours{frame->colorspace, frame->color_range} : PictureColours{};
}

PictureColours ColoursOf(const AVCodecContext* ctx)
{
    return ctx ? PictureColours{ctx->colorspace, ctx->color_range} : PictureColours{};
}

bool FullRange(AVPixelFormat fmt, PictureColours colours)
{
    // These formats mean full range by themselves, whatever colours.range says.
    switch (fmt) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        break;
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
    if (d && (d->flags & AV_PIX_FMT_FLAG_RGB))
        return true;
    // An unspecified range therefore counts as limited.
    return colours.range == AVCOL_RANGE_JPEG;
}

void TellColours(SwsContext* scaler, AVPixelFormat srcFmt, PictureColours src, AVPixelFormat dstFmt,
                 PictureColours dst)
{
    if (!scaler)
        return;
    // The source's matrix both ways: YUV to YUV keeps it (swscale converts
    // no matrix there), and RGB is made from it. Unknown counts as BT.601,
    // as everywhere in FFmpeg.
    const int space = src.space == AVCOL_SPC_UNSPECIFIED || src.space == AVCOL_SPC_RGB ? SWS_CS_DEFAULT
                                                                                      : static_cast<int>(src.space);
    // One table serves both sides, so dst.space has no effect here; of dst only the range counts.
    const int* coefficients = sws_getCoefficients(space);
    // Refused for pairs it has no tables for: the defaults stay.
    sws_setColorspaceDetails(scaler, coefficients, FullRange(srcFmt, src) ? 1 : 0, coefficients,
                             FullRange(dstFmt, dst) ? 1 : 0, 0, 1 << 16, 1 << 16);
}

SwsContext* CColourScaler::Get(int srcW, int srcH, AVPixelFormat srcFmt, PictureColours src, int dstW, int dstH,
                               AVPixelFormat dstFmt, PictureColours dst, int flags)
{
    // release() gives up ownership because sws_getCachedContext either returns the same context or
    // frees it and makes another; reset() then owns the result.
    m_pSws.reset(sws_getCachedContext(m_pSws.release(), srcW, srcH, srcFmt, dstW, dstH, dstFmt, flags, nullptr,
                                      nullptr, nullptr));
    if (!m_pSws)
        return nullptr;
    // A context made anew may sit where the old one was: the geometry, not
    // the address, says whether it is the one told.
    const Geometry geometry{srcW, srcH, srcFmt, dstW, dstH, dstFmt, flags};
    // A stream that changes its range but not its size keeps its context, yet has to be told
    // again.
    if (!m_bTold || !(geometry == m_told) || src.space != m_src.space || src.range != m_src.range ||
        dst.space != m_dst.space || dst.range != m_dst.range) {
        TellColours(m_pSws.get(), srcFmt, src, dstFmt, dst);
        m_bTold = true;
        m_told = geometry;
        m_src = src;
        m_dst = dst;
    }
    return m_pSws.get();
}

void CColourScaler::Reset()
{
    m_pSws.reset();
    // The next context starts with swscale's defaults, so it must not pass for one already told.
    m_bTold = false;
}

int DisplayScaleFlags(int srcW, int srcH, int dstW, int dstH)
{
    // Both sides must shrink for bilinear: 1920x1080 to 1280x720 gets it, while 1920x1080 to
    // 1920x720 stays bicubic.
    return dstW < srcW && dstH < srcH ? SWS_BILINEAR : SWS_BICUBIC;
}

bool ScaleInto(SwsContext* scaler, const uint8_t* const src[], const int srcStride[], int srcH, CPicture& dst,
               const SDL_Rect& rect)
{
    if (!scaler || !dst.HasBuffer() || rect.x < 0 || rect.y < 0 || rect.w <= 0 || rect.h <= 0 ||
        rect.x + rect.w > dst.width || rect.y + rect.h > dst.height)
        return false;
    // sws_scale takes its output size from the context, not from an argument, so a context made
    // for a larger size would write past the rectangle.
    int64_t dstW = 0, dstH = 0;
    if (av_opt_get_int(scaler, "dstw", 0, &dstW) < 0 || av_opt_get_int(scaler, "dsth", 0, &dstH) < 0 ||
        dstW != rect.w || dstH != rect.h)
        return false;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(dst.format);
    if (!d)
        return false;
    // Bytes from one pixel to the next in each plane, for instance 1 in planar 8-bit YUV and 4 in
    // BGRA.
    int steps[4] = {};
    av_image_fill_max_pixsteps(steps, nullptr, d);
    uint8_t* planes[4] = {};
    for (int p = 0; p < 4 && dst.data[p]; ++p) {
        // Subsampled chroma has its own coordinates: in YUV420P a rectangle at (100, 74) starts at
        // (50, 37) on planes 1 and 2. RGB planes are not subsampled.
        const bool chroma = (p == 1 || p == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
        const int x = chroma ? rect.x >> d->log2_chroma_w : rect.x;
        const int y = chroma ? rect.y >> d->log2_chroma_h : rect.y;
        planes[p] = dst.data[p] + static_cast<ptrdiff_t>(y) * dst.linesize[p] + static_cast<ptrdiff_t>(x) * steps[p];
    }
    // The source goes in as one slice from row 0; the result is the number of rows written, so
    // zero or an error code gives false.
    return sws_scale(scaler, src, srcStride, 0, srcH, planes, dst.linesize) > 0;
}

void FillBlack(CPicture& picture)
{
    if (!picture.HasBuffer())
        return;
    // av_image_fill_black takes ptrdiff_t line sizes, while the picture keeps int.
    const ptrdiff_t lines[4] = {picture.linesize[0], picture.linesize[1], picture.linesize[2], picture.linesize[3]};
    av_image_fill_black(picture.data, lines, picture.format, AVCOL_RANGE_JPEG, picture.width, picture.height);
}
