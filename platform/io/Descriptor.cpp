/*
 * Opens a path without blocking, checks it with fstat, and gives back blocking mode only to
 * regular files.
 */
#include "platform/io/Descriptor.h"

#include <fcntl.h>

#include <cerrno>

namespace kelm::io {

Descriptor Descriptor::Open(const std::string& path, int flags, struct stat* info, mode_t mode) {
    // A path with an embedded NUL would name a different, shorter one.
    if (path.find('\0') != std::string::npos) {
        errno = ENOENT;
        return {};
    }
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal; O_CLOEXEC keeps the
    // descriptor out of child processes.
    Descriptor file(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (!file) return {};
    if (::fstat(file.Get(), info) != 0) {
        // errno is saved because the close in Reset may overwrite it.
        const int error = errno;
        file.Reset();
        errno = error;
        return {};
    }
    // `info` must not be null. If F_GETFL fails, the file simply stays non-blocking.
    if (S_ISREG(info->st_mode)) {
        const int status = ::fcntl(file.Get(), F_GETFL);
        if (status >= 0) ::fcntl(file.Get(), F_SETFL, status & ~O_NONBLOCK);
    }
    return file;
}

}  // namespace kelm::io
