#include "recording/trackfile/ZVPT_FileByteStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

int OpenErrorCode(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return ZVPT_ERROR_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return ZVPT_ERROR_PERMISSION_DENIED;
        default:
            return ZVPT_ERROR_CANNOT_OPEN;
    }
}

}  // namespace

ZVPT_WCharStdcFileByteStream::ZVPT_WCharStdcFileByteStream(std::FILE* file, bool standard, std::uint64_t size,
                                                           ZVPT_FileByteStream* owner)
    : m_owner(owner), m_file(file), m_standard(standard), m_size(size) {}

ZVPT_WCharStdcFileByteStream::~ZVPT_WCharStdcFileByteStream() {
    if (m_file != nullptr && !m_standard) std::fclose(m_file);
}

int ZVPT_WCharStdcFileByteStream::Open(const std::string& path, int mode, ZVPT_WCharStdcFileByteStream*& out,
                                       ZVPT_FileByteStream* owner) {
    out = nullptr;
    // A path with an embedded NUL would silently open a different, shorter path.
    if (path.empty() || path.find('\0') != std::string::npos) return ZVPT_ERROR_INVALID_PARAMETER;

    std::FILE* standard = nullptr;
    if (path == "-stdin") standard = stdin;
    if (path == "-stdout") standard = stdout;
    if (path == "-stderr") standard = stderr;
    if (standard != nullptr) {
        out = new ZVPT_WCharStdcFileByteStream(standard, true, 0, owner);
        return ZVPT_SUCCESS;
    }

    const char* stdioMode = nullptr;
    switch (mode) {
        case ZVPT_FILE_MODE_READ: stdioMode = "rbe"; break;
        case ZVPT_FILE_MODE_CREATE: stdioMode = "wb+e"; break;
        case ZVPT_FILE_MODE_READ_WRITE: stdioMode = "r+be"; break;
        default: return ZVPT_ERROR_INVALID_PARAMETER;
    }
    std::FILE* file = std::fopen(path.c_str(), stdioMode);
    if (file == nullptr) return OpenErrorCode(errno);

    // A directory opens for reading on this platform but is no file.
    struct stat info {};
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return ZVPT_ERROR_CANNOT_OPEN;
    }

    // Atoms write and read in small pieces; a larger buffer saves most system calls.
    setvbuf(file, nullptr, _IOFBF, kBufferBytes);

    std::uint64_t size = 0;
    if (fseeko(file, 0, SEEK_END) == 0) {
        off_t end = ftello(file);
        if (end > 0) size = static_cast<std::uint64_t>(end);
        if (fseeko(file, 0, SEEK_SET) != 0) {
            std::fclose(file);
            return ZVPT_ERROR_CANNOT_OPEN;
        }
    }
    out = new ZVPT_WCharStdcFileByteStream(file, false, size, owner);
    return ZVPT_SUCCESS;
}

void ZVPT_WCharStdcFileByteStream::AddReference() { ++m_referenceCount; }

void ZVPT_WCharStdcFileByteStream::Release() {
    if (--m_referenceCount > 0) return;
    if (m_owner != nullptr) {
        delete m_owner;  // deletes this stream in turn
    } else {
        delete this;
    }
}

int ZVPT_WCharStdcFileByteStream::ReadPartial(void* buffer, std::uint32_t n, std::uint32_t& got) {
    got = 0;
    if (m_file == nullptr) return ZVPT_ERROR_READ;
    if (n == 0) return ZVPT_SUCCESS;
    std::size_t k = std::fread(buffer, 1, n, m_file);
    if (k == 0) return std::feof(m_file) ? ZVPT_ERROR_EOS : ZVPT_ERROR_READ;
    got = static_cast<std::uint32_t>(k);
    m_position += k;
    return ZVPT_SUCCESS;
}

int ZVPT_WCharStdcFileByteStream::WritePartial(const void* buffer, std::uint32_t n, std::uint32_t& put) {
    if (n == 0) return ZVPT_SUCCESS;
    put = 0;
    if (m_file == nullptr) return ZVPT_ERROR_WRITE;
    std::size_t k = std::fwrite(buffer, 1, n, m_file);
    if (k == 0) return ZVPT_ERROR_WRITE;
    put = static_cast<std::uint32_t>(k);
    m_position += k;
    return ZVPT_SUCCESS;
}

int ZVPT_WCharStdcFileByteStream::Seek(std::uint64_t position) {
    if (position == m_position) return ZVPT_SUCCESS;
    if (m_file == nullptr || position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return ZVPT_FAILURE;
    }
    if (fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0) return ZVPT_FAILURE;
    m_position = position;
    return ZVPT_SUCCESS;
}

int ZVPT_WCharStdcFileByteStream::Tell(std::uint64_t& position) {
    position = m_position;
    return ZVPT_SUCCESS;
}

int ZVPT_WCharStdcFileByteStream::GetSize(std::uint64_t& size) {
    size = m_size;
    return ZVPT_SUCCESS;
}

int ZVPT_WCharStdcFileByteStream::Flush() {
    if (m_file == nullptr) return ZVPT_ERROR_WRITE;
    return std::fflush(m_file) == 0 ? ZVPT_SUCCESS : ZVPT_ERROR_WRITE;
}

int ZVPT_WCharStdcFileByteStream::Close(bool syncToDevice) {
    if (m_file == nullptr) return ZVPT_ERROR_WRITE;
    bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
    if (ok && syncToDevice && !m_standard) ok = fsync(fileno(m_file)) == 0;
    if (!m_standard && std::fclose(m_file) != 0) ok = false;
    m_file = nullptr;
    return ok ? ZVPT_SUCCESS : ZVPT_ERROR_WRITE;
}

ZVPT_FileByteStream::ZVPT_FileByteStream(const std::string& path, int mode) {
    ZVPT_WCharStdcFileByteStream* delegate = nullptr;
    int result = ZVPT_WCharStdcFileByteStream::Open(path, mode, delegate, this);
    if (ZVPT_FAILED(result)) throw KELM_Exception{result};
    m_delegate.reset(delegate);
}

ZVPT_FileByteStream::~ZVPT_FileByteStream() = default;

void ZVPT_FileByteStream::AddReference() { m_delegate->AddReference(); }
void ZVPT_FileByteStream::Release() { m_delegate->Release(); }
int ZVPT_FileByteStream::ReadPartial(void* buffer, std::uint32_t n, std::uint32_t& got) {
    return m_delegate->ReadPartial(buffer, n, got);
}
int ZVPT_FileByteStream::WritePartial(const void* buffer, std::uint32_t n, std::uint32_t& put) {
    return m_delegate->WritePartial(buffer, n, put);
}
int ZVPT_FileByteStream::Seek(std::uint64_t position) { return m_delegate->Seek(position); }
int ZVPT_FileByteStream::Tell(std::uint64_t& position) { return m_delegate->Tell(position); }
int ZVPT_FileByteStream::GetSize(std::uint64_t& size) { return m_delegate->GetSize(size); }
int ZVPT_FileByteStream::Flush() { return m_delegate->Flush(); }
int ZVPT_FileByteStream::Close(bool syncToDevice) { return m_delegate->Close(syncToDevice); }

}  // namespace kelm
