#include "convert/display_feeder.h"
#include "convert/convert_context.h"
#include "engine/picture_halve.h"

#include <SDL.h>

namespace {
constexpr double kUnknownRefreshHz = CVideoArea::kUnknownRefreshHz;

std::chrono::steady_clock::duration IntervalOf(double hz)
{
    if (!(hz > 0.0))
        hz = kUnknownRefreshHz;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / hz));
}
// Below this rate a video's own rate no longer caps the display.
constexpr double kLowestVideoRate = 10.0;
} // namespace

double ShownPictureRate(double refreshHz, double pictureUs)
{
    double hz = refreshHz > 0.0 ? refreshHz : kUnknownRefreshHz;
    if (pictureUs > 0.0) {
        const double videoRate = 1e6 / pictureUs;
        if (videoRate >= kLowestVideoRate && videoRate < hz)
            hz = videoRate;
    }
    return hz;
}

CDisplayFeeder::CDisplayFeeder(CConvertContext& context, double refreshHz)
    : m_e(context), m_interval(IntervalOf(refreshHz)), m_pNewest(av_frame_alloc()), m_pShowing(av_frame_alloc())
{
    m_thread = std::thread([this] { Loop(); });
}

CDisplayFeeder::~CDisplayFeeder()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bQuit = true;
    }
    m_cond.notify_all();
    m_thread.join();
}

CRunStatus CDisplayFeeder::Show(const AVFrame* frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Failed(m_status))
        return m_status;
    if (!m_pNewest)
        return CRunStatus::DisplayScaleFailed;
    av_frame_unref(m_pNewest.get());
    if (av_frame_ref(m_pNewest.get(), frame) < 0)
        return CRunStatus::DisplayScaleFailed;
    m_bPending = true;
    m_cond.notify_all();
    return CRunStatus::Done;
}

CRunStatus CDisplayFeeder::Finish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return (!m_bPending && !m_bBusy) || Failed(m_status); });
    return m_status;
}

void CDisplayFeeder::DropPending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bPending = false;
    if (m_pNewest)
        av_frame_unref(m_pNewest.get());
    m_cond.notify_all();
}

void CDisplayFeeder::Loop()
{
    // Scaling for the screen gives way to decoding and encoding when the
    // cores are busy: fewer pictures are shown then, the conversion does not
    // slow down. (Lowering a thread's own priority needs no rights.)
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_LOW);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cond.wait(lock, [this] { return m_bPending || m_bQuit; });
        if (m_bQuit)
            return;
        av_frame_unref(m_pShowing.get());
        av_frame_move_ref(m_pShowing.get(), m_pNewest.get());
        m_bPending = false;
        m_bBusy = true;
        lock.unlock();
        const auto shownAt = std::chrono::steady_clock::now();
        const CRunStatus status = Present(m_pShowing.get());
        // The picture stays referenced until the next one replaces it.
        lock.lock();
        m_bBusy = false;
        KeepFirst(m_status, status);
        m_cond.notify_all();
        // No screen shows more pictures than it refreshes.
        m_cond.wait_until(lock, shownAt + m_interval, [this] { return m_bQuit; });
    }
}

CRunStatus CDisplayFeeder::Present(const AVFrame* frame)
{
    // Scaled and presented under the area's lock: a resize waits, and the
    // picture is scaled for the size it is shown at.
    CVideoArea& area = m_e.Area();
    const std::unique_lock<std::mutex> lock = area.LockDisplay();
    CPicture& disp = area.DisplayPicture();
    if (!frame->data[0] || !disp.HasBuffer())
        return CRunStatus::DisplayScaleFailed;
    // Display aspect kept, black bars around; a picture of another shape
    // than the last one, or an area of another size, clears the bars the
    // picture no longer covers.
    const AVRational sar = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : m_e.SourceGeometry().sampleAspect;
    const SDL_Rect rect = FitPicture(frame->width, frame->height, sar, disp.width, disp.height);
    if (!SDL_RectEquals(&rect, &m_shownRect) || m_shownGeneration != area.DisplayGeneration()) {
        FillBlack(disp);
        m_shownRect = rect;
        m_shownGeneration = area.DisplayGeneration();
    }
    // Halved first when shown at half its size or less: the scaler then
    // reads a quarter of the samples.
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const uint8_t* const* planes = frame->data;
    const int* strides = frame->linesize;
    int w = frame->width, h = frame->height;
    if (HalvesForDisplay(format, w, h, rect.w, rect.h)) {
        if ((m_half.format != format || m_half.width != w / 2 || m_half.height != h / 2) &&
            !m_half.Alloc(format, w / 2, h / 2))
            return CRunStatus::DisplayScaleFailed;
        if (!HalvePicture(frame->data, frame->linesize, format, w, h, m_half))
            return CRunStatus::DisplayScaleFailed;
        planes = m_half.data;
        strides = m_half.linesize;
        w = m_half.width;
        h = m_half.height;
    }
    SwsContext* sws = m_scaler.Get(w, h, format, ColoursOf(frame), rect.w, rect.h, disp.format, PictureColours{},
                                   DisplayScaleFlags(w, h, rect.w, rect.h));
    if (!sws || !ScaleInto(sws, planes, strides, h, disp, rect))
        return CRunStatus::DisplayScaleFailed;
    area.NoteFedPicture(rect);
    bool presented = false;
    if (!area.PresentPicture(&disp, &presented) || !presented)
        return CRunStatus::DisplayFailed;
    ++m_e.Record().convertShownPictures;
    return CRunStatus::Done;
}
