// Halving pictures for the screen: which formats and sizes are halved, and
// that every plane of the halved picture holds the mean of the 2x2 block
// of the source it stands for.
#include "engine/picture_halve.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <vector>

namespace {
struct FormatCase {
    AVPixelFormat fmt;
    int w, h;
    bool halves;
};

// Planar 8-bit YUV halves; packed, paletted, RGB, deeper formats and sizes
// whose planes would not halve exactly do not.
const FormatCase kFormats[] = {
    {AV_PIX_FMT_YUV420P, 3840, 2160, true},  {AV_PIX_FMT_YUVJ420P, 1920, 1080, true},
    {AV_PIX_FMT_YUV422P, 640, 360, true},    {AV_PIX_FMT_YUV444P, 640, 360, true},
    {AV_PIX_FMT_YUVA420P, 640, 360, true},   {AV_PIX_FMT_YUV420P, 642, 360, false},
    {AV_PIX_FMT_YUV420P, 640, 362, false},   {AV_PIX_FMT_YUV420P10LE, 3840, 2160, false},
    {AV_PIX_FMT_NV12, 3840, 2160, false},    {AV_PIX_FMT_YUYV422, 3840, 2160, false},
    {AV_PIX_FMT_RGB24, 3840, 2160, false},   {AV_PIX_FMT_GBRP, 3840, 2160, false},
    {AV_PIX_FMT_PAL8, 3840, 2160, false},    {AV_PIX_FMT_GRAY8, 3840, 2160, false},
    {AV_PIX_FMT_YUV410P, 3840, 2160, false},
};

TEST(PictureHalve, PlanarEightBitFormatsWithWholePlanesHalve)
{
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(std::string(av_get_pix_fmt_name(c.fmt)) + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        EXPECT_EQ(CanHalve(c.fmt, c.w, c.h), c.halves);
    }
}

TEST(PictureHalve, OnlyPicturesShownAtHalfTheirSizeOrLessAreHalved)
{
    struct Row {
        int showW, showH;
        bool halved;
    };
    const Row rows[] = {{1920, 1080, true}, {1280, 720, true},  {1922, 1080, false},
                        {1920, 1082, false}, {3840, 2160, false}, {0, 0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.showW) + "x" + std::to_string(r.showH));
        EXPECT_EQ(HalvesForDisplay(AV_PIX_FMT_YUV420P, 3840, 2160, r.showW, r.showH), r.halved);
    }
    EXPECT_FALSE(HalvesForDisplay(AV_PIX_FMT_YUV420P10LE, 3840, 2160, 1920, 1080));
}

// Each 2x2 block of each plane gets samples of its own: a flat value, or
// two that differ (its mean, rounded up at .5, is what the halved sample
// must be). Line sizes wider than the planes, as decoders give them.
TEST(PictureHalve, EachSampleIsTheMeanOfItsBlock)
{
    for (const AVPixelFormat fmt : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUVA420P}) {
        SCOPED_TRACE(av_get_pix_fmt_name(fmt));
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
        const int w = 24, h = 16, stride = 64;
        std::vector<std::vector<uint8_t>> planes(4);
        std::vector<std::vector<int>> want(4);
        const uint8_t* src[4] = {};
        int srcStride[4] = {};
        for (int p = 0; p < d->nb_components; ++p) {
            const bool chroma = p == 1 || p == 2;
            const int pw = chroma ? w >> d->log2_chroma_w : w, ph = chroma ? h >> d->log2_chroma_h : h;
            planes[p].assign(static_cast<size_t>(stride) * ph, 0);
            want[p].assign(static_cast<size_t>(pw / 2) * (ph / 2), 0);
            for (int by = 0; by < ph / 2; ++by)
                for (int bx = 0; bx < pw / 2; ++bx) {
                    const int base = (bx * 37 + by * 11 + p * 50) % 200;
                    // Odd blocks: three samples of base and one of base+55 (a
                    // mean of base+13.75); even: all four the same.
                    const bool mixed = (bx + by) % 2 == 1;
                    const int corner = (bx + 2 * by + p) % 4;
                    for (int i = 0; i < 4; ++i) {
                        const int v = mixed && i == corner ? base + 55 : base;
                        planes[p][static_cast<size_t>(2 * by + i / 2) * stride + 2 * bx + i % 2] =
                            static_cast<uint8_t>(v);
                    }
                    want[p][static_cast<size_t>(by) * (pw / 2) + bx] = mixed ? base + 14 : base;
                }
            src[p] = planes[p].data();
            srcStride[p] = stride;
        }
        CPicture half;
        ASSERT_TRUE(half.Alloc(fmt, w / 2, h / 2));
        ASSERT_TRUE(HalvePicture(src, srcStride, fmt, w, h, half));
        for (int p = 0; p < d->nb_components; ++p) {
            const bool chroma = p == 1 || p == 2;
            const int pw = (chroma ? w >> d->log2_chroma_w : w) / 2, ph = (chroma ? h >> d->log2_chroma_h : h) / 2;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x)
                    ASSERT_EQ(half.data[p][static_cast<size_t>(y) * half.linesize[p] + x],
                              want[p][static_cast<size_t>(y) * pw + x])
                        << "plane " << p << " at " << x << "," << y;
        }
    }
}

// A destination of another size or format is refused and left as it was.
TEST(PictureHalve, AMismatchedDestinationIsLeftAlone)
{
    std::vector<uint8_t> y(64 * 16, 200), u(32 * 8, 90), v(32 * 8, 60);
    const uint8_t* src[4] = {y.data(), u.data(), v.data(), nullptr};
    const int stride[4] = {64, 32, 32, 0};
    struct Row {
        AVPixelFormat fmt;
        int w, h;
    };
    for (const Row& r : {Row{AV_PIX_FMT_YUV420P, 16, 8}, Row{AV_PIX_FMT_YUV420P, 32, 4},
                         Row{AV_PIX_FMT_YUV444P, 32, 8}}) {
        CPicture dst;
        ASSERT_TRUE(dst.Alloc(r.fmt, r.w, r.h));
        dst.data[0][0] = 7;
        EXPECT_FALSE(HalvePicture(src, stride, AV_PIX_FMT_YUV420P, 64, 16, dst));
        EXPECT_EQ(dst.data[0][0], 7);
    }
}
} // namespace
