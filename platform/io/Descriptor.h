#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace kelm::io {

// An open file descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(Descriptor&& other) noexcept : m_fd(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // Opens a path that outside input names without blocking, so that a FIFO
    // without a peer or a device cannot hold the open up: a regular file then
    // reads and writes as any other, while anything else stays non-blocking
    // and fails what it cannot take at once. `flags` are open(2)'s access and
    // creation flags; `info` gets what the open found. Invalid, with errno
    // set, on failure.
    static Descriptor Open(const std::string& path, int flags, struct stat* info, mode_t mode = 0);

    explicit operator bool() const { return m_fd >= 0; }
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

private:
    int m_fd = -1;
};

}  // namespace kelm::io
