#pragma once
// Scaling pictures for the area and for encoders: where a picture goes in
// the area (its display aspect kept), and scalers told the colours the
// samples are coded in (matrix and range), so BT.709, BT.2020 and
// full-range pictures keep their colours.
#include "engine/ffmpeg_raii.h"
#include "engine/picture.h"

#include <SDL_rect.h>

// The largest centred rectangle of an areaW x areaH area that shows a
// w x h picture with pixels of aspect sar (0/1: square) undistorted. The
// whole area when the picture's size is not known.
SDL_Rect FitPicture(int w, int h, AVRational sar, int areaW, int areaH);

// The colours of a picture's samples.
struct PictureColours {
    AVColorSpace space = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
};
PictureColours ColoursOf(const AVFrame* frame);
PictureColours ColoursOf(const AVCodecContext* ctx);
// Whether samples of fmt in colours use the full 0..255 range (the JPEG
// formats always do; RGB is full by nature).
bool FullRange(AVPixelFormat fmt, PictureColours colours);

// Tells a scaler the colours of its source and destination. A YUV
// destination keeps the source's matrix and takes the range dst says
// (unspecified: limited); an RGB one is full range.
void TellColours(SwsContext* scaler, AVPixelFormat srcFmt, PictureColours src, AVPixelFormat dstFmt,
                 PictureColours dst);

// A cached scaler that follows the geometry and the colours of what it is
// given. Owned by one thread at a time.
class CColourScaler {
public:
    // The scaler for this source and destination (colours as TellColours
    // says); null when none can be made.
    SwsContext* Get(int srcW, int srcH, AVPixelFormat srcFmt, PictureColours src, int dstW, int dstH,
                    AVPixelFormat dstFmt, PictureColours dst, int flags);
    // The scaler Get made last (null: none).
    SwsContext* Current() const { return m_pSws.get(); }
    void Reset();

private:
    struct Geometry {
        int srcW, srcH;
        AVPixelFormat srcFmt;
        int dstW, dstH;
        AVPixelFormat dstFmt;
        int flags;
        bool operator==(const Geometry& o) const
        {
            return srcW == o.srcW && srcH == o.srcH && srcFmt == o.srcFmt && dstW == o.dstW && dstH == o.dstH &&
                   dstFmt == o.dstFmt && flags == o.flags;
        }
    };
    SwsPtr m_pSws;
    // What the colours were told for: the context's geometry and colours.
    bool m_bTold = false;
    Geometry m_told{};
    PictureColours m_src, m_dst;
};

// The scaler's filter for a picture shown on screen at dstW x dstH: made
// smaller, bilinear (swscale widens its filter with the ratio, so every
// source pixel still counts, at about half bicubic's cost: a 2160p picture
// shown at 1080p takes 6 ms instead of 11); made larger, bicubic.
int DisplayScaleFlags(int srcW, int srcH, int dstW, int dstH);

// Scales srcH rows of src into the rectangle rect of dst, leaving the rest
// of dst as it is. False when rect does not lie inside dst or the scaler
// is not made for rect's size.
bool ScaleInto(SwsContext* scaler, const uint8_t* const src[], const int srcStride[], int srcH, CPicture& dst,
               const SDL_Rect& rect);
// Paints the whole picture black.
void FillBlack(CPicture& picture);
