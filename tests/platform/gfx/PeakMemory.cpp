#include "tests/platform/gfx/PeakMemory.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace kelm::gfx::test {

namespace {

// A "Name:   1234 kB" line of /proc/self/status; -1 when missing.
long StatusKiB(const char* name) {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return -1;
    long value = -1;
    char line[256];
    const std::size_t length = std::strlen(name);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
            std::sscanf(line + length + 1, "%ld", &value);
            break;
        }
    }
    std::fclose(status);
    return value;
}

bool ResetHighWaterMark() {
    const int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, "5", 1) == 1;
    close(fd);
    return written;
}

// The peak of `peakField` less `currentField` before the work; a forked
// child's peak address space starts at its size.
long ChildPeak(const char* currentField, const char* peakField, const std::function<bool()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (child == 0) {
        close(fds[0]);
        long added = -1;
        // Free memory the parent's heap still holds would be handed out again
        // without a page coming in, and hide what the work costs.
        malloc_trim(0);
        if (ResetHighWaterMark()) {
            const long before = StatusKiB(currentField);
            const bool done = work();
            const long peak = StatusKiB(peakField);
            if (done && before >= 0 && peak >= 0) added = peak - before;
        }
        if (write(fds[1], &added, sizeof added) != sizeof added) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long added = -1;
    if (read(fds[0], &added, sizeof added) != sizeof added) added = -1;
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return added;
}

}  // namespace

long ChildPeakKiB(const std::function<bool()>& work) { return ChildPeak("VmRSS", "VmHWM", work); }

long ChildPeakReservedKiB(const std::function<bool()>& work) { return ChildPeak("VmSize", "VmPeak", work); }

}  // namespace kelm::gfx::test
