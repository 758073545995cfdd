/*
 * Reads regular files whole, with a size cap, and takes stamps that identify a file's content.
 * Open goes through Descriptor::Open and refuses non-regular files before any read. Read builds on
 * it: it stamps the opened file, checks the size first, then reads into a buffer that may grow
 * while the file grows, but never past one byte beyond maxBytes. OpenRegularFile shares the same
 * open step for readers that take the file piece by piece.
 */
#include "platform/io/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace kelm::io {

namespace {

// A zero or negative st_size counts as zero bytes.
std::uint64_t SizeOf(const struct stat& info) { return info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0; }

FileStamp StampFrom(const struct stat& info) {
    FileStamp stamp;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = SizeOf(info);
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    return stamp;
}

// Refuses anything but a regular file before a byte is read.
ReadStatus Open(const std::string& path, Descriptor* file, struct stat* info, int* error) {
    *file = Descriptor::Open(path, O_RDONLY, info);
    if (!*file) {
        *error = errno;
        return ReadStatus::OpenFailed;
    }
    *error = 0;
    // On NotRegular the descriptor is still open; each caller closes or drops it.
    return S_ISREG(info->st_mode) ? ReadStatus::Ok : ReadStatus::NotRegular;
}

template <class Bytes>
ReadStatus Read(const std::string& path, std::uint64_t maxBytes, Bytes* bytes, FileStamp* stamp, int* error) {
    bytes->clear();
    int ignored = 0;
    if (error == nullptr) error = &ignored;
    Descriptor file;
    struct stat info {};
    const ReadStatus opened = Open(path, &file, &info, error);
    if (opened != ReadStatus::Ok) return opened;
    // The stamp comes from the fstat of the opened descriptor, so it describes the file actually
    // read even if the path is replaced afterwards.
    if (stamp != nullptr) *stamp = StampFrom(info);
    const std::uint64_t size = SizeOf(info);
    // The size is checked before any allocation, so an oversized file costs no memory.
    if (size > maxBytes) return ReadStatus::TooLarge;
    try {
        // One byte more than the size shows a file that grows while read.
        bytes->resize(static_cast<std::size_t>(size) + 1);
        std::size_t filled = 0;
        for (;;) {
            // The buffer doubles but never goes past maxBytes + 1. For example, with maxBytes 10
            // and a file of size 4 that keeps growing: the buffer of 5 fills, grows to 5 + min(5,
            // 6) = 10, then to 10 + min(10, 1) = 11; once all 11 bytes are filled, filled is more
            // than 10 and the read returns TooLarge.
            if (filled == bytes->size()) {
                if (filled > maxBytes) {
                    bytes->clear();
                    return ReadStatus::TooLarge;
                }
                bytes->resize(filled + static_cast<std::size_t>(std::min<std::uint64_t>(filled, maxBytes + 1 - filled)));
            }
            const ssize_t got = ::read(file.Get(), bytes->data() + filled, bytes->size() - filled);
            if (got < 0) {
                // An interrupted read retries without losing what was filled.
                if (errno == EINTR) continue;
                *error = errno;
                bytes->clear();
                return ReadStatus::ReadFailed;
            }
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
        }
        if (filled > maxBytes) {
            bytes->clear();
            return ReadStatus::TooLarge;
        }
        // This trims the spare byte, and any shortfall if the file shrank after the stat.
        bytes->resize(filled);
    } catch (const std::bad_alloc&) {
        bytes->clear();
        *error = ENOMEM;
        return ReadStatus::ReadFailed;
    }
    return ReadStatus::Ok;
}

}  // namespace

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat info {};
    // An empty path is refused before stat; stat follows symbolic links.
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    return StampFrom(info);
}

OpenedFile OpenRegularFile(const std::string& path) {
    OpenedFile opened;
    struct stat info {};
    opened.status = Open(path, &opened.file, &info, &opened.error);
    if (opened.status != ReadStatus::Ok) {
        // Closes the descriptor of a refused non-regular file, so only an Ok result carries an
        // open file.
        opened.file.Reset();
        return opened;
    }
    // This is the size fstat saw at open; the file may change while it is read.
    opened.size = SizeOf(info);
    return opened;
}

ReadStatus ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::vector<std::uint8_t>* bytes,
                           FileStamp* stamp, int* error) {
    // Both overloads share the one template, so vectors and strings are read the same way.
    return Read(path, maxBytes, bytes, stamp, error);
}

ReadStatus ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::string* bytes, FileStamp* stamp,
                           int* error) {
    return Read(path, maxBytes, bytes, stamp, error);
}

}  // namespace kelm::io
