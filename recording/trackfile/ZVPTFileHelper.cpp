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
#include "recording/trackfile/ZVPT_ZvpcAtom.h"

namespace kelm {

namespace {

bool IsStandardStreamPath(const std::string& path) {
    return path == "-stdin" || path == "-stdout" || path == "-stderr";
}

// The file the bytes finally belong to: a symbolic link is followed, so the link
// itself survives the replacement.
std::string ResolveTarget(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
}

std::string DirectoryOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Creates a new, empty file beside the target that nobody else uses; empty on failure.
std::string CreateTemporaryBeside(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = target + ".kelm-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        int fd = open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return candidate;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

void SyncDirectory(const std::string& directory) {
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);  // best effort: the rename itself has already succeeded
    close(fd);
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
    const std::string temporary = CreateTemporaryBeside(target);
    if (temporary.empty()) return false;

    // The replacement keeps the permissions the previous file had.
    struct stat previous {};
    if (stat(target.c_str(), &previous) == 0) chmod(temporary.c_str(), previous.st_mode & 07777);

    bool saved = false;
    try {
        auto* stream = new ZVPT_FileByteStream(temporary, ZVPT_FILE_MODE_READ_WRITE);
        ZVPT_StreamReleaser releaser(stream);
        bool written = WriteFile(*stream);
        saved = ZVPT_SUCCEEDED(stream->Close(true)) && written;
    } catch (const KELM_Exception&) {
        saved = false;
    } catch (const std::exception&) {
        saved = false;
    }
    if (saved && std::rename(temporary.c_str(), target.c_str()) == 0) {
        SyncDirectory(DirectoryOf(target));
        return true;
    }
    unlink(temporary.c_str());
    return false;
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
        file->ParseAtoms(stream);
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
