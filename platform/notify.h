#pragma once
#include <functional>
#include <memory>
#include <mutex>

#include <cstdint>

// Messages that worker threads post to the window that owns the controls,
// with one number (a finished message carries the number of its run; 0:
// none).
constexpr unsigned WM_USER = 0x0400;
constexpr unsigned WM_PLAY_FINISHED = WM_USER + 101;    // 1125
constexpr unsigned WM_CONVERT_FINISHED = WM_USER + 102; // 1126

// Where the engine posts its finished messages. Posting is thread-safe and
// never waits for the receiver; once the receiver has detached (its window
// is gone), messages are dropped.
class CNotifyTarget {
public:
    using Sink = std::function<void(unsigned message, uintptr_t param)>;

    explicit CNotifyTarget(Sink sink) : m_sink(std::move(sink)) {}
    void Post(unsigned message, uintptr_t param = 0);
    void Detach();

private:
    std::mutex m_mutex;
    Sink m_sink;
};

using NotifyHandle = std::shared_ptr<CNotifyTarget>;

// Posts to a handle that may be null (no receiver: dropped).
void PostMessage(const NotifyHandle& target, unsigned message, uintptr_t param = 0);
