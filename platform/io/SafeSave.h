#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kelm::io {

enum class SaveStatus {
    Ok,
    InvalidPath,       // empty, an embedded NUL, a loop of symbolic links
    NotFound,          // the folder does not exist
    PermissionDenied,  // the file, or the folder where it is new, may not be written
    IsDirectory,
    WouldBlock,        // a pipe without a reader, or one whose buffer is full
    NoSpace,           // no room on the device, or past the quota
    FileTooLarge,      // past the process's file-size limit (RLIMIT_FSIZE)
    Locked,            // a file written in place stayed locked by another save or program
    WriteFailed,       // any other failure
};

// What the status means, in words for a person's message: "no space left on
// the device".
const char* ToString(SaveStatus status);

// Makes `bytes` the whole content of the file a path names (UTF-8; symbolic
// links are followed, also to a file that does not exist yet), so that a
// failed save leaves the previous content exactly as it was:
//  - A plain file, or a new one, is written to a temporary file in the same
//    folder with the previous file's owner and mode, synced to the device, and
//    renamed over the target.
//  - What a rename would not keep is written in place: a file with more than
//    one name, one whose owner the new file could not take, one in a folder
//    that takes no new files. The file-size limit is checked and the space
//    reserved before a byte of the old content is touched. The file is locked
//    while it is rewritten, so saves of it made at once (by other programs
//    too) take turns and it ends as one save's whole bytes: its length is set
//    to what was written. A lock held on elsewhere, a record lock or a
//    flock, fails the save (Locked) after some seconds.
//  - What is not a plain file (a pipe, a device) is opened and written without
//    blocking: a pipe without a reader, or one that cannot take the bytes at
//    once, fails at once. A folder is refused.
// Nothing is ever removed but the temporary file the save made itself.
SaveStatus SaveFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) noexcept;

}  // namespace kelm::io
