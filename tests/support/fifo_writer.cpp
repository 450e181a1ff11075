#include "tests/support/fifo_writer.h"

#include "tests/support/media.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

CFifoWriter::CFifoWriter(std::string path, std::string data, size_t firstMark)
    : m_path(std::move(path)), m_data(std::move(data)), m_mark(std::min(firstMark, m_data.size()))
{
    // A writer whose reader has gone gets EPIPE, not a signal that ends the
    // test.
    std::signal(SIGPIPE, SIG_IGN);
    m_thread = std::thread([this] { Run(); });
}

CFifoWriter::~CFifoWriter()
{
    m_bQuit = true;
    m_thread.join();
}

bool CFifoWriter::Stalled() const
{
    std::lock_guard<std::mutex> lock(m_fdMutex);
    return m_fd >= 0 && m_written.load() >= m_mark.load() && !m_bFinish.load();
}

int CFifoWriter::Unread() const
{
    std::lock_guard<std::mutex> lock(m_fdMutex);
    int n = 0;
    if (m_fd < 0 || ioctl(m_fd, FIONREAD, &n) != 0)
        return -1;
    return n;
}

void CFifoWriter::Release(size_t upTo)
{
    upTo = std::min(upTo, m_data.size());
    if (upTo > m_mark.load())
        m_mark = upTo;
}

void CFifoWriter::Finish()
{
    m_mark = m_data.size();
    m_bFinish = true;
}

void CFifoWriter::Run()
{
    int fd = -1;
    // A FIFO's writing end opens only once there is a reader.
    while (!m_bQuit && (fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (fd < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_fdMutex);
        m_fd = fd;
    }
    while (!m_bQuit) {
        WriteUpTo(fd, m_mark.load());
        if (m_bFinish && m_written.load() >= m_data.size())
            break;
        if (m_written.load() >= m_mark.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> lock(m_fdMutex);
    close(fd);
    m_fd = -1;
}

void CFifoWriter::WriteUpTo(int fd, size_t end)
{
    while (!m_bQuit && m_written.load() < end) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        const size_t from = m_written.load();
        const ssize_t n = write(fd, m_data.data() + from, end - from);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            m_bQuit = true; // the reader has gone
            return;
        }
        if (n > 0)
            m_written += static_cast<size_t>(n);
    }
}

std::string NewFifo(const std::string& name)
{
    const std::string path = TestDir() + "/" + name;
    std::remove(path.c_str());
    return mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
}
