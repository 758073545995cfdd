#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace kelm::io {

// An open file descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_fd; }
    void Reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    // Hands the descriptor to the caller, who closes it.
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes and reports what the close reports (a full network device may
    // tell only here).
    bool Close() {
        const int fd = Release();
        return fd < 0 || ::close(fd) == 0;
    }
    // Opened without blocking so that a FIFO or device could not hold the
    // open up; a regular file found there reads and writes as any other.
    void MakeBlocking() {
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags >= 0) ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
    }

private:
    int m_fd;
};

}  // namespace kelm::io
