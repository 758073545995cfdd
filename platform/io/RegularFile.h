#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/io/Descriptor.h"

namespace kelm::io {

enum class ReadStatus {
    Ok,
    OpenFailed,  // errno tells why; ENOENT for a missing file
    NotRegular,  // a folder, FIFO, socket or device: never read
    TooLarge,
    ReadFailed,
};

// What identifies a file's content without reading it: a file replaced or
// rewritten in place changes at least one of these.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
    std::timespec modified{};
    std::timespec changed{};

    friend bool operator==(const FileStamp& a, const FileStamp& b) {
        return a.device == b.device && a.inode == b.inode && a.size == b.size &&
               a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
               a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
    }
};

// The stamp of what the path names now (links followed), without opening
// it; nothing when it cannot be looked at.
std::optional<FileStamp> StampOf(const std::string& path);

// The regular file at path, opened for a reader that takes it piece by
// piece: opened as ReadRegularFile opens it (without blocking, anything but a
// regular file refused), then blocking as any regular file.
struct OpenedFile {
    ReadStatus status = ReadStatus::OpenFailed;
    Descriptor file;  // valid when status is Ok
    std::uint64_t size = 0;
    int error = 0;  // the errno of a failed open
};
OpenedFile OpenRegularFile(const std::string& path);

// The whole content of the regular file at path, at most maxBytes: the open
// does not block (a FIFO without a writer, a device), anything but a regular
// file is refused before a byte is read, and a file larger than maxBytes,
// or growing past it while read, is refused too. `stamp` gets the stamp of
// the file that was read; `error` the errno of a failed open or read.
ReadStatus ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::vector<std::uint8_t>* bytes,
                           FileStamp* stamp = nullptr, int* error = nullptr);
ReadStatus ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::string* bytes,
                           FileStamp* stamp = nullptr, int* error = nullptr);

}  // namespace kelm::io
