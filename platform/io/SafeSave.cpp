#include "platform/io/SafeSave.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>
#include <thread>

#include "platform/io/Descriptor.h"
#include "platform/io/SafeSaveSeam.h"

namespace kelm::io {

namespace {

seam::InPlaceHooks& Hooks() {
    static seam::InPlaceHooks hooks;
    return hooks;
}

void Notify(seam::InPlaceStage stage) {
    if (Hooks().onStage) Hooks().onStage(stage);
}

using Bytes = std::span<const std::uint8_t>;

SaveStatus FromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return SaveStatus::NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
            return SaveStatus::PermissionDenied;
        case EISDIR:
            return SaveStatus::IsDirectory;
        case EAGAIN:
        case ENXIO:  // a pipe without a reader
            return SaveStatus::WouldBlock;
        case ENOSPC:
        case EDQUOT:
            return SaveStatus::NoSpace;
        case EFBIG:
            return SaveStatus::FileTooLarge;
        case ELOOP:
        case ENAMETOOLONG:
            return SaveStatus::InvalidPath;
        default:
            return SaveStatus::WriteFailed;
    }
}

std::string DirectoryOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file the bytes finally belong to: symbolic links are followed, also to a
// file that does not exist yet, so every link survives the save. Empty for a
// loop of links.
std::string ResolveTarget(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return {};
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
    }
    return {};
}

std::uint64_t FileSizeLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

// Writes every byte from the descriptor's current offset (regular files) or
// into the pipe or device; false with errno set on failure.
bool WriteAll(int fd, Bytes bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// While it lives, a write into a pipe whose reader went away fails with EPIPE
// instead of ending the process; a signal that was already pending stays so.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        m_wasPending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~PipeSignalHeld() {
        if (!m_wasPending) {
            const timespec now{0, 0};
            while (::sigtimedwait(&m_pipe, nullptr, &now) == SIGPIPE) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_wasPending = false;
};

// A pipe, a device or a socket, opened without blocking: what cannot take the
// bytes at once fails.
SaveStatus WriteNotPlain(int fd, Bytes bytes) {
    PipeSignalHeld held;
    if (!WriteAll(fd, bytes)) return FromErrno(errno);
    return SaveStatus::Ok;
}

// Makes room for `size` bytes without changing the file's size or content.
// Where the file system cannot reserve space, the free space is checked
// instead.
SaveStatus Reserve(int fd, std::uint64_t size, const struct stat& info) {
    if (size == 0) return SaveStatus::Ok;
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return SaveStatus::FileTooLarge;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return SaveStatus::Ok;
    const int error = errno;
    if (error != EOPNOTSUPP && error != ENOSYS) {
        // Blocks it did reserve past the end go again; the content is untouched.
        ::ftruncate(fd, info.st_size);
        return FromErrno(error);
    }
    const std::uint64_t held = static_cast<std::uint64_t>(info.st_blocks) * 512;
    if (size <= held) return SaveStatus::Ok;
    struct statvfs device {};
    if (::fstatvfs(fd, &device) != 0) return SaveStatus::WriteFailed;
    const std::uint64_t free = static_cast<std::uint64_t>(device.f_bavail) * device.f_frsize;
    return size - held <= free ? SaveStatus::Ok : SaveStatus::NoSpace;
}

enum class Lock { Held, Unsupported, Busy };

// One try, without blocking, at the two locks other programs take on a whole
// file: a record lock, met by a lock of the open file description, and a BSD
// flock, which on a local file system meets no record lock. Busy when either
// is held elsewhere, and then neither stays held: a program that holds the
// flock and waits for the record lock is never kept waiting by a save that
// waits for the flock. A lock the file system does not have is gone without.
Lock TryLockWholeFile(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;  // from 0 to the end, however far the file grows
    bool recordHeld = false;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) {
            recordHeld = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return Lock::Busy;
        break;
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::Held;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return recordHeld ? Lock::Held : Lock::Unsupported;
        if (recordHeld) {
            struct flock unlock = whole;
            unlock.l_type = F_UNLCK;
            ::fcntl(fd, F_OFD_SETLK, &unlock);
        }
        return Lock::Busy;
    }
}

// Takes the exclusive locks on the whole file that in-place saves take in
// turn, so that two of them never write into one file at once. Locks of the
// open file description, not of the process: a save on another thread waits
// for them too, closing another descriptor of the file does not drop them,
// and they meet the locks other programs take, also on a network file
// system. Where the file system has no locks the file is rewritten without
// them, as it always was; a lock that another holds past the wait fails the
// save rather than hang it.
Lock LockWholeFile(int fd) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + Hooks().lockWait;
    Clock::duration pause = std::chrono::milliseconds(1);
    for (;;) {
        const Lock lock = TryLockWholeFile(fd);
        if (lock != Lock::Busy) return lock;
        Notify(seam::InPlaceStage::LockBusy);
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return Lock::Busy;
        std::this_thread::sleep_for(std::min(pause, left));
        pause = std::min<Clock::duration>(pause * 2, std::chrono::milliseconds(50));
    }
}

// Rewrites an existing regular file through the descriptor, under the lock:
// the space is reserved first, so the old content is touched only once every
// byte fits, and the file ends where the bytes end, whatever length another
// save gave it meanwhile.
SaveStatus RewriteInPlace(int fd, Bytes bytes) {
    if (bytes.size() > FileSizeLimit()) return SaveStatus::FileTooLarge;
    Notify(seam::InPlaceStage::Opened);
    if (LockWholeFile(fd) == Lock::Busy) return SaveStatus::Locked;
    Notify(seam::InPlaceStage::Locked);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return FromErrno(errno);
    const SaveStatus reserved = Reserve(fd, bytes.size(), info);
    if (reserved != SaveStatus::Ok) return reserved;
    if (!WriteAll(fd, bytes)) return FromErrno(errno);
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return FromErrno(errno);
    if (::fsync(fd) != 0) return FromErrno(errno);
    return SaveStatus::Ok;
}

// Writes in place an existing file that keeps its identity, or what is not a
// plain file. The latter is not locked: its bytes pass in one stream with no
// length to mix, and a lock would only let another program's hold on a
// device stop the save.
SaveStatus SaveInPlace(const std::string& target, Bytes bytes) {
    struct stat info {};
    Descriptor file = Descriptor::Open(target, O_WRONLY, &info);
    if (!file) return FromErrno(errno);
    SaveStatus status = S_ISREG(info.st_mode) ? RewriteInPlace(file.Get(), bytes) : WriteNotPlain(file.Get(), bytes);
    // Closing lets the lock go, once every byte is on the device.
    if (!file.Close() && status == SaveStatus::Ok) status = FromErrno(errno);
    return status;
}

void SyncDirectory(const std::string& directory) {
    Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) ::fsync(fd.Get());  // best effort: the rename has already succeeded
}

// The process's file creation mask, without changing it.
mode_t CurrentUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (status != nullptr) {
        char line[128];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        }
        std::fclose(status);
    }
    return static_cast<mode_t>(mask & 0777);
}

// The temporary file a replacing save writes: unnamed until it is complete
// where the file system can make one, so nothing is left behind when the
// process dies while writing; named and removed on failure elsewhere.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string directory) : m_directory(std::move(directory)) {}
    ~TemporaryFile() {
        m_fd.Reset();
        if (!m_name.empty()) ::unlink(m_name.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // False with errno set when the folder takes no new file.
    bool Open(mode_t mode) {
        m_fd.Reset(::open(m_directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (m_fd.Get() >= 0) return true;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
        std::string name = m_directory + "/.kelmXXXXXX";
        m_fd.Reset(::mkostemp(name.data(), O_CLOEXEC));
        if (m_fd.Get() < 0) return false;
        m_name = std::move(name);
        ::fchmod(m_fd.Get(), mode & ~CurrentUmask());
        return true;
    }
    int Get() const { return m_fd.Get(); }

    // Gives the file its place under the target's name.
    SaveStatus Replace(const std::string& target) {
        if (m_name.empty() && !NameUnnamed()) return FromErrno(errno);
        if (!m_fd.Close()) return FromErrno(errno);
        if (::rename(m_name.c_str(), target.c_str()) != 0) return FromErrno(errno);
        m_name.clear();
        return SaveStatus::Ok;
    }

private:
    // A short name of its own in the folder, for the rename over the target:
    // the target's name may already be as long as names can be.
    bool NameUnnamed() {
        static std::atomic<unsigned> counter{0};
        const std::string source = "/proc/self/fd/" + std::to_string(m_fd.Get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = m_directory + "/.kelm" + std::to_string(::getpid() % 100000) + "-" +
                               std::to_string(counter++ % 1000);
            if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                m_name = std::move(name);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    std::string m_directory;
    Descriptor m_fd;
    std::string m_name;  // empty while unnamed, and once renamed
};

enum class Replaced { Done, InPlace };

// Writes a new file in the folder and renames it over the target. InPlace
// where the folder takes no new file, or the new file could not keep the old
// one's owner, and the old file may still be written where it is.
SaveStatus SaveReplacing(const std::string& target, bool exists, const struct stat& previous, Bytes bytes,
                         Replaced* outcome) {
    *outcome = Replaced::Done;
    if (bytes.size() > FileSizeLimit()) return SaveStatus::FileTooLarge;
    const std::string directory = DirectoryOf(target);
    TemporaryFile temporary(directory);
    if (!temporary.Open(exists ? 0600 : 0666)) {
        const int error = errno;
        if (exists && (error == EACCES || error == EPERM || error == EROFS)) {
            *outcome = Replaced::InPlace;
            return SaveStatus::Ok;
        }
        return FromErrno(error);
    }
    const int fd = temporary.Get();
    if (exists) {
        const bool ownerKept = ::fchown(fd, previous.st_uid, previous.st_gid) == 0 ||
                               (previous.st_uid == ::geteuid() && previous.st_gid == ::getegid());
        if (!ownerKept) {
            *outcome = Replaced::InPlace;
            return SaveStatus::Ok;
        }
        if (::fchmod(fd, previous.st_mode & 07777) != 0) return FromErrno(errno);
    }
    struct stat fresh {};
    if (::fstat(fd, &fresh) != 0) return SaveStatus::WriteFailed;
    const SaveStatus reserved = Reserve(fd, bytes.size(), fresh);
    if (reserved != SaveStatus::Ok) return reserved;
    if (!WriteAll(fd, bytes)) return FromErrno(errno);
    if (::fsync(fd) != 0) return FromErrno(errno);
    const SaveStatus replaced = temporary.Replace(target);
    if (replaced == SaveStatus::Ok) SyncDirectory(directory);
    return replaced;
}

}  // namespace

void seam::SetInPlaceHooks(InPlaceHooks hooks) { Hooks() = std::move(hooks); }

const char* ToString(SaveStatus status) {
    switch (status) {
        case SaveStatus::Ok: return "saved";
        case SaveStatus::InvalidPath: return "the path names no file";
        case SaveStatus::NotFound: return "the folder does not exist";
        case SaveStatus::PermissionDenied: return "permission denied";
        case SaveStatus::IsDirectory: return "the path is a folder";
        case SaveStatus::WouldBlock: return "not a plain file, and it cannot take the bytes now";
        case SaveStatus::NoSpace: return "no space left on the device";
        case SaveStatus::FileTooLarge: return "the file would pass the size limit for files";
        case SaveStatus::Locked: return "another program keeps the file locked";
        case SaveStatus::WriteFailed: return "the file could not be written";
    }
    return "the file could not be written";
}

SaveStatus SaveFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) noexcept {
    try {
        if (path.empty() || path.find('\0') != std::string::npos) return SaveStatus::InvalidPath;
        const std::string target = ResolveTarget(path);
        if (target.empty()) return SaveStatus::InvalidPath;

        struct stat previous {};
        const bool exists = ::stat(target.c_str(), &previous) == 0;
        if (!exists && errno != ENOENT) return FromErrno(errno);
        if (exists && S_ISDIR(previous.st_mode)) return SaveStatus::IsDirectory;
        if (exists && !S_ISREG(previous.st_mode)) return SaveInPlace(target, bytes);
        // A file the user may not write is not replaced behind its back either.
        if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return FromErrno(errno);
        if (exists && previous.st_nlink > 1) return SaveInPlace(target, bytes);

        Replaced outcome = Replaced::Done;
        const SaveStatus status = SaveReplacing(target, exists, previous, bytes, &outcome);
        if (outcome == Replaced::InPlace) return SaveInPlace(target, bytes);
        return status;
    } catch (...) {
        return SaveStatus::WriteFailed;  // no memory for a path
    }
}

}  // namespace kelm::io
