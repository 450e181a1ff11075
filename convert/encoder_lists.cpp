#include "convert/encoder_lists.h"
#include "convert/container_list.h"
#include "engine/engine_report.h"
#include "engine/convert_control.h"

#include <utility>

EncoderLists ListEncodersFor(const AVOutputFormat* muxer)
{
    EncoderLists l;
    ListMuxerEncoders(muxer, l.videoTexts, l.videoIds, l.audioTexts, l.audioIds);
    return l;
}

CEncoderListCache::CEncoderListCache(std::vector<std::string> muxerNames) : m_names(std::move(muxerNames))
{
    m_thread = std::thread([this] { Loop(); });
}

CEncoderListCache::~CEncoderListCache()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_thread.join();
}

void CEncoderListCache::Loop()
{
    // Trial encodes fail by design; their messages are no one's news.
    IgnoreFFmpegLogOnThisThread();
    for (const std::string& name : m_names) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStop)
                break;
            if (m_ready.count(name))
                continue;
        }
        const AVOutputFormat* muxer = FindMuxer(name);
        EncoderLists lists = muxer ? ListEncodersFor(muxer) : EncoderLists{};
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ready.emplace(name, std::move(lists));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bDone = true;
    m_cond.notify_all();
}

bool CEncoderListCache::Lists(const std::string& muxerName, EncoderLists& lists)
{
    const AVOutputFormat* muxer = FindMuxer(muxerName);
    if (!muxer)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_ready.find(muxerName);
        if (found != m_ready.end()) {
            lists = found->second;
            return true;
        }
    }
    // Not reached yet: worked out here (the trials already made by the
    // other thread are remembered and not made again).
    lists = ListEncodersFor(muxer);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ready.emplace(muxerName, lists);
    return true;
}

void CEncoderListCache::WaitUntilReady()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_bDone; });
}
