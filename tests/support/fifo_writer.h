#pragma once
// Feeds a FIFO from a thread of its own, a share at a time: once a reader
// has the FIFO open it writes the data up to a mark, then holds the FIFO
// open until the mark moves on (Release), the rest is asked for (Finish:
// everything is written, then the FIFO is closed) or the writer goes (the
// destructor closes). Never blocks for good itself.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

class CFifoWriter {
public:
    CFifoWriter(std::string path, std::string data, size_t firstMark);
    ~CFifoWriter();
    CFifoWriter(const CFifoWriter&) = delete;
    CFifoWriter& operator=(const CFifoWriter&) = delete;

    size_t Size() const { return m_data.size(); }
    // Bytes the FIFO has taken so far.
    size_t Written() const { return m_written; }
    // Everything up to the mark is in the FIFO and the writer waits.
    bool Stalled() const;
    // Bytes in the FIFO that the reader has not taken yet; -1 while the FIFO
    // is not open.
    int Unread() const;
    // Moves the mark on to upTo bytes (never back).
    void Release(size_t upTo);
    // Writes the rest, then closes: the reader sees the end.
    void Finish();

private:
    void Run();
    void WriteUpTo(int fd, size_t end);

    std::string m_path;
    std::string m_data;
    std::atomic<size_t> m_mark;
    std::atomic<size_t> m_written{0};
    std::atomic<bool> m_bFinish{false};
    std::atomic<bool> m_bQuit{false};
    // The writing end while it is open; closed under the lock, so that
    // Unread never looks at a closed (or reused) descriptor.
    mutable std::mutex m_fdMutex;
    int m_fd = -1; // guarded by m_fdMutex
    std::thread m_thread;
};

// A new FIFO at TestDir()/name (anything there before is removed); its
// path, empty when it cannot be made.
std::string NewFifo(const std::string& name);
