#include "recording/trackfile/ZVPTFileHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "recording/trackfile/ZVPTFileBuilderListener.h"
#include "recording/trackfile/ZVPTFileLoaderListener.h"
#include "recording/trackfile/ZVPT_DataHeaderAtom.h"
#include "recording/trackfile/ZVPT_File.h"
#include "recording/trackfile/ZVPT_FileByteStream.h"
#include "recording/trackfile/ZVPT_FourCC.h"
#include "recording/trackfile/ZVPT_FtypAtom.h"
#include "recording/trackfile/ZVPT_Result.h"
#include "recording/trackfile/ZVPT_StrokeDataAtom.h"
#include "recording/trackfile/ZVPT_ZvpcAtom.h"

namespace kelm {

namespace {

bool IsStandardStreamPath(const std::string& path) {
    return path == "-stdin" || path == "-stdout" || path == "-stderr";
}

std::string DirectoryOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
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
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size()) return {};
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
    }
    return {};
}

void SyncDirectory(const std::string& directory) {
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);  // best effort: the rename itself has already succeeded
    close(fd);
}

// Writes the file through a stream over the descriptor, which it takes over, and
// closes it; true when every byte was written (and synced, when asked).
bool WriteThrough(ZVPTFileHelper& helper, int fd, bool syncToDevice) {
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        return false;
    }
    try {
        auto* stream = new ZVPT_FileByteStream(file, ZVPT_FILE_MODE_CREATE);
        ZVPT_StreamReleaser releaser(stream);
        bool written = helper.WriteFile(*stream);
        return ZVPT_SUCCEEDED(stream->Close(syncToDevice)) && written;
    } catch (const KELM_Exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// A new file in the folder that has no name until it is complete, so nothing is
// left behind when the process dies while writing; -1 where the file system
// cannot make one (or the folder is not writable).
int OpenUnnamedIn(const std::string& directory, mode_t mode) {
    return open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

// Gives an unnamed file a short name of its own in the folder, for the rename
// over the target: the target's name may already be as long as names can be.
bool NameUnnamed(int fd, const std::string& directory, std::string& name) {
    static std::atomic<unsigned> counter{0};
    const std::string source = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = directory + "/.kelm" + std::to_string(getpid() % 100000) + "-" + std::to_string(counter++ % 1000);
        if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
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

// A named temporary file in the folder, where unnamed ones are not supported.
int OpenNamedIn(const std::string& directory, mode_t mode, std::string& name) {
    name = directory + "/.kelmXXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) fchmod(fd, mode);
    return fd;
}

}  // namespace

ZVPTFileHelper::ZVPTFileHelper(ZVPTFileBuilderListener* builderListener, ZVPTFileLoaderListener* loaderListener)
    : m_builderListener(builderListener), m_loaderListener(loaderListener) {}

ZVPTFileHelper::~ZVPTFileHelper() = default;

bool ZVPTFileHelper::BuildFile() {
    try {
        m_file.reset();
        if (m_builderListener != nullptr) m_builderListener->OnBuildBegin();
        auto file = std::make_unique<ZVPT_File>();
        if (ZVPT_FAILED(file->SetFileType())) return false;

        auto header = std::make_unique<ZVPT_DataHeaderAtom>();
        if (m_builderListener != nullptr && !m_builderListener->OnBuildHeader(header.get())) return false;
        if (ZVPT_FAILED(file->SetDataHeader(std::move(header)))) return false;

        auto content = std::make_unique<ZVPT_ZvpcAtom>();
        if (m_builderListener != nullptr && !m_builderListener->OnBuildContent(content.get())) return false;
        if (ZVPT_FAILED(file->SetContent(std::move(content)))) return false;

        m_file = std::move(file);
        if (m_builderListener != nullptr) m_builderListener->OnBuildEnd();
        return true;
    } catch (const std::exception&) {
        m_file.reset();
        return false;
    }
}

bool ZVPTFileHelper::WriteFile(ZVPT_ByteStream& stream) {
    if (!m_file) return false;
    try {
        return ZVPT_SUCCEEDED(m_file->WriteAtoms(stream)) && ZVPT_SUCCEEDED(stream.Flush());
    } catch (const std::exception&) {
        return false;
    }
}

bool ZVPTFileHelper::SaveFile(const std::string& path) {
    if (!BuildFile()) return false;
    if (!IsStandardStreamPath(path)) return SaveReplacing(path);
    try {
        auto* stream = new ZVPT_FileByteStream(path, ZVPT_FILE_MODE_CREATE);
        ZVPT_StreamReleaser releaser(stream);
        bool written = WriteFile(*stream);
        return ZVPT_SUCCEEDED(stream->Close(false)) && written;
    } catch (const KELM_Exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool ZVPTFileHelper::SaveReplacing(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    const std::string target = ResolveTarget(path);
    if (target.empty()) return false;
    const std::string directory = DirectoryOf(target);

    struct stat previous {};
    const bool exists = stat(target.c_str(), &previous) == 0;
    if (exists && S_ISDIR(previous.st_mode)) return false;
    // What a rename would replace by a different file: a pipe, a device, a file
    // with other names, or one whose owner the new file could not take. Those
    // are written in place, as are files in a folder that takes no new files.
    bool inPlace = exists && (!S_ISREG(previous.st_mode) || previous.st_nlink > 1);
    const mode_t mode = exists ? (previous.st_mode & 07777) : 0666;

    int fd = -1;
    bool unnamed = false;
    std::string temporary;
    if (!inPlace) {
        fd = OpenUnnamedIn(directory, exists ? 0600 : 0666);
        unnamed = fd >= 0;
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            fd = OpenNamedIn(directory, exists ? 0600 : 0666 & ~CurrentUmask(), temporary);
        }
        if (fd < 0) {
            if (!exists || (errno != EACCES && errno != EPERM && errno != EROFS)) return false;
            inPlace = true;
        } else if (exists && ((fchown(fd, previous.st_uid, previous.st_gid) != 0 &&
                               (previous.st_uid != geteuid() || previous.st_gid != getegid())) ||
                              fchmod(fd, mode) != 0)) {
            close(fd);
            if (!temporary.empty()) unlink(temporary.c_str());
            inPlace = true;
        }
    }

    if (inPlace) {
        fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return false;
        struct stat opened {};
        if (fstat(fd, &opened) != 0 || (S_ISREG(opened.st_mode) && ftruncate(fd, 0) != 0)) {
            close(fd);
            return false;
        }
        return WriteThrough(*this, fd, S_ISREG(opened.st_mode));
    }

    // An unnamed file is named through its descriptor once written, so the
    // stream writes through a second one.
    const int named = unnamed ? fd : -1;
    if (unnamed) fd = fcntl(named, F_DUPFD_CLOEXEC, 0);
    bool saved = fd >= 0 && WriteThrough(*this, fd, true);
    if (saved && unnamed) saved = NameUnnamed(named, directory, temporary);
    if (named >= 0) close(named);
    if (!saved) {
        if (!temporary.empty()) unlink(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    SyncDirectory(directory);
    return true;
}

bool ZVPTFileHelper::LoadFile(const std::string& path) {
    m_file.reset();
    ZVPT_FileByteStream* stream = nullptr;
    try {
        stream = new ZVPT_FileByteStream(path, ZVPT_FILE_MODE_READ);
    } catch (const KELM_Exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    // Unknown atoms hold their own references; the file stays open while they live.
    ZVPT_StreamReleaser releaser(stream);
    return LoadStream(*stream);
}

bool ZVPTFileHelper::LoadStream(ZVPT_ByteStream& stream) {
    m_file.reset();
    try {
        auto file = std::make_unique<ZVPT_File>();
        file->ParseAtoms(stream, m_strokeReadForm);
        m_file = std::move(file);
    } catch (const std::exception&) {
        m_file.reset();
        return false;
    }
    return ValidateFile();
}

bool ZVPTFileHelper::ValidateFile() {
    if (!m_file) return false;
    if (m_loaderListener != nullptr) m_loaderListener->OnLoadBegin();
    ZVPT_FtypAtom* fileType = m_file->GetFileType();
    if (fileType == nullptr || fileType->GetMajorBrand() != ZVPT_BRAND_KELM) return false;
    ZVPT_DataHeaderAtom* header = m_file->GetDataHeader();
    if (header == nullptr) return false;
    if (m_loaderListener != nullptr) m_loaderListener->OnLoadHeader(header);
    ZVPT_ZvpcAtom* content = m_file->GetContent();
    if (content == nullptr) return false;
    if (m_loaderListener != nullptr) m_loaderListener->OnLoadContent(content);
    if (m_loaderListener != nullptr) m_loaderListener->OnLoadEnd();
    return true;
}

}  // namespace kelm
