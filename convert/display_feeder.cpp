#include "convert/display_feeder.h"
#include "engine/media_engine.h"

extern "C" {
#include <libavutil/imgutils.h>
}

CDisplayFeeder::CDisplayFeeder(CMediaEngine& engine) : m_e(engine)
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

int CDisplayFeeder::Show(const CPicture& picture)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return !m_bPending; });
    if (m_status != 0)
        return m_status;
    lock.unlock();

    // The display thread is idle: the copy is ours until it is handed over.
    if (!picture.HasBuffer())
        return -6;
    if (m_copy.format != picture.format || m_copy.width != picture.width || m_copy.height != picture.height) {
        if (!m_copy.Alloc(picture.format, picture.width, picture.height))
            return -6;
    }
    const uint8_t* planes[4] = {picture.data[0], picture.data[1], picture.data[2], picture.data[3]};
    av_image_copy(m_copy.data, m_copy.linesize, planes, picture.linesize, picture.format, picture.width,
                  picture.height);

    lock.lock();
    m_bPending = true;
    lock.unlock();
    m_cond.notify_all();
    return 0;
}

int CDisplayFeeder::Finish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return !m_bPending; });
    return m_status;
}

void CDisplayFeeder::Loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cond.wait(lock, [this] { return m_bPending || m_bQuit; });
        if (!m_bPending)
            return;
        lock.unlock();
        const int status = Present();
        lock.lock();
        if (m_status == 0)
            m_status = status;
        m_bPending = false;
        m_cond.notify_all();
    }
}

int CDisplayFeeder::Present()
{
    if (!m_e.m_pDispSws || !m_e.ConvertPicture(m_copy, m_e.m_dispPicture, m_e.m_pDispSws.get(), m_copy.height))
        return -6;
    bool presented = false;
    if (!m_e.PresentPicture(&m_e.m_dispPicture, &presented) || !presented)
        return -7;
    ++m_e.m_convertShownPictures;
    return 0;
}
