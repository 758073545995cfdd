/*
 * Reads and writes a file through a stdio FILE, with a 512 KiB buffer of its own that serves as
 * both read-ahead and write-behind. ZVPT_FileByteStream opens or adopts the file through the
 * delegate and forwards every call to it. The delegate's reference count decides the lifetime, and
 * its Release deletes the owner, which in turn deletes the delegate. The delegate tracks the
 * logical position, where stdio's file really stands, and the buffer's start together with either
 * bytes read ahead or bytes waiting to be written, never both: every write drops the read-ahead,
 * and every refill first writes out pending bytes.
 */
#include "recording/trackfile/ZVPT_FileByteStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "platform/io/Descriptor.h"
#include "platform/io/RegularFile.h"
#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {

namespace {

// Large enough that system calls cost little per byte, small enough to stay in
// the processor's cache between the kernel's copy and the decoding.
constexpr std::uint32_t kBufferBytes = 512 * 1024;

// Turns the errno of a failed open into a result: a missing path part gives not-found, access and
// read-only-filesystem errors give permission-denied, and anything else gives cannot-open.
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

bool ZVPT_IsStandardStreamPath(const std::string& path) {
    return path == "-stdin" || path == "-stdout" || path == "-stderr";
}

ZVPT_WCharStdcFileByteStream::ZVPT_WCharStdcFileByteStream(std::FILE* file, bool standard, bool writable,
                                                           std::uint64_t size, std::unique_ptr<std::uint8_t[]> buffer,
                                                           ZVPT_FileByteStream* owner)
    : m_owner(owner),
      m_file(file),
      m_standard(standard),
      m_writable(writable),
      m_size(size),
      m_buffer(std::move(buffer)) {}

ZVPT_WCharStdcFileByteStream::~ZVPT_WCharStdcFileByteStream() {
    // After Close the file is null and nothing is done; otherwise pending bytes are written out
    // without reporting a failure, and only a file that is not a standard stream is closed.
    if (m_file == nullptr) return;
    WriteBuffered();
    if (!m_standard) std::fclose(m_file);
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
        // A standard stream gets no buffer of its own, so each call goes straight to stdio; its
        // size reads as 0 and it is never closed here.
        out = new ZVPT_WCharStdcFileByteStream(standard, true, true, 0, nullptr, owner);
        return ZVPT_SUCCESS;
    }

    // Opening never blocks: reading takes only a regular file; what is written
    // and is not one (a device, a pipe with a reader) stays non-blocking, so a
    // write it cannot take fails instead of waiting.
    io::Descriptor fd;
    struct stat info {};
    const char* stdioMode = nullptr;
    switch (mode) {
        case ZVPT_FILE_MODE_READ: {
            io::OpenedFile opened = io::OpenRegularFile(path);
            if (opened.status == io::ReadStatus::OpenFailed) return OpenErrorCode(opened.error);
            // Any status besides Ok and OpenFailed is reported as cannot-open, with no errno to
            // map.
            if (opened.status != io::ReadStatus::Ok) return ZVPT_ERROR_CANNOT_OPEN;
            fd = std::move(opened.file);
            stdioMode = "rb";
            break;
        }
        case ZVPT_FILE_MODE_CREATE:
            // An existing file is truncated to empty; the process umask narrows 0666.
            fd = io::Descriptor::Open(path, O_RDWR | O_CREAT | O_TRUNC, &info, 0666);
            stdioMode = "wb+";
            break;
        case ZVPT_FILE_MODE_READ_WRITE:
            fd = io::Descriptor::Open(path, O_RDWR, &info);
            stdioMode = "r+b";
            break;
        default: return ZVPT_ERROR_INVALID_PARAMETER;
    }
    if (!fd) return OpenErrorCode(errno);
    std::FILE* file = ::fdopen(fd.Get(), stdioMode);
    if (file == nullptr) return ZVPT_ERROR_CANNOT_OPEN;
    // Until this point the descriptor object owns the descriptor and closes it on any early
    // return, a failed fdopen included.
    fd.Release();  // the stdio file holds it now
    return Adopt(file, mode, out, owner);
}

// Takes the FILE over: every failure after the null check closes it, and success hands it to the
// new stream.
int ZVPT_WCharStdcFileByteStream::Adopt(std::FILE* file, int mode, ZVPT_WCharStdcFileByteStream*& out,
                                        ZVPT_FileByteStream* owner) {
    out = nullptr;
    if (file == nullptr) return ZVPT_ERROR_INVALID_PARAMETER;
    if (mode != ZVPT_FILE_MODE_READ && mode != ZVPT_FILE_MODE_CREATE && mode != ZVPT_FILE_MODE_READ_WRITE) {
        std::fclose(file);
        return ZVPT_ERROR_INVALID_PARAMETER;
    }

    // A directory opens for reading on this platform but is no file.
    struct stat info {};
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return ZVPT_ERROR_CANNOT_OPEN;
    }

    // With a buffer of its own the stream needs none from stdio; without one
    // (no memory) stdio's buffering stays and every call goes through it.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kBufferBytes]);
    // Stdio's own buffering is turned off only when the private buffer exists, so bytes are never
    // buffered twice.
    if (buffer) setvbuf(file, nullptr, _IONBF, 0);

    std::uint64_t size = 0;
    // The size is found by seeking to the end and back; a file that cannot seek keeps size 0, and
    // a failed seek back closes the file.
    if (fseeko(file, 0, SEEK_END) == 0) {
        off_t end = ftello(file);
        if (end > 0) size = static_cast<std::uint64_t>(end);
        if (fseeko(file, 0, SEEK_SET) != 0) {
            std::fclose(file);
            return ZVPT_ERROR_CANNOT_OPEN;
        }
    }
    out = new ZVPT_WCharStdcFileByteStream(file, false, mode != ZVPT_FILE_MODE_READ, size, std::move(buffer), owner);
    return ZVPT_SUCCESS;
}

void ZVPT_WCharStdcFileByteStream::AddReference() { ++m_referenceCount; }

void ZVPT_WCharStdcFileByteStream::Release() {
    // When the count reaches 0 the stream ends, through the owner when there is one, since the
    // owner holds this stream.
    if (--m_referenceCount > 0) return;
    if (m_owner != nullptr) {
        delete m_owner;  // deletes this stream in turn
    } else {
        delete this;
    }
}

// Writes the pending bytes, which start at m_bufferStart, where WritePartial placed the file
// before the run began. A short write sets m_writeFailed, which is not cleared here, for Flush and
// Close to report; the pending bytes are dropped either way.
bool ZVPT_WCharStdcFileByteStream::WriteBuffered() {
    if (m_writeBytes == 0) return true;
    std::size_t k = std::fwrite(m_buffer.get(), 1, m_writeBytes, m_file);
    m_filePosition = m_bufferStart + k;
    bool complete = k == m_writeBytes;
    m_writeBytes = 0;
    if (!complete) m_writeFailed = true;
    return complete;
}

bool ZVPT_WCharStdcFileByteStream::PlaceFile() {
    // Seeks only when stdio's file stands somewhere other than the logical position, so reading on
    // in order costs no seek per refill.
    if (m_filePosition == m_position) return true;
    if (m_position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        fseeko(m_file, static_cast<off_t>(m_position), SEEK_SET) != 0) {
        return false;
    }
    m_filePosition = m_position;
    return true;
}

int ZVPT_WCharStdcFileByteStream::ReadPartial(void* buffer, std::uint32_t n, std::uint32_t& got) {
    got = 0;
    if (m_file == nullptr) return ZVPT_ERROR_READ;
    if (n == 0) return ZVPT_SUCCESS;
    if (!m_buffer) {
        std::size_t k = std::fread(buffer, 1, n, m_file);
        if (k == 0) return std::feof(m_file) ? ZVPT_ERROR_EOS : ZVPT_ERROR_READ;
        got = static_cast<std::uint32_t>(k);
        m_position += k;
        return ZVPT_SUCCESS;
    }

    // Served from the read-ahead: with m_bufferStart 1000, 4096 bytes held and position 3000, a
    // request for 5000 gets 2096 bytes, and the next call refills.
    if (m_readBytes > 0 && m_position >= m_bufferStart && m_position - m_bufferStart < m_readBytes) {
        std::uint64_t offset = m_position - m_bufferStart;
        std::uint32_t k = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, m_readBytes - offset));
        std::memcpy(buffer, m_buffer.get() + offset, k);
        m_position += k;
        got = k;
        return ZVPT_SUCCESS;
    }
    m_readBytes = 0;
    // Pending writes go out first so the read sees them, and the file is moved to the logical
    // position, which a seek inside the read-ahead may have left behind.
    if (!WriteBuffered() || !PlaceFile()) return ZVPT_ERROR_READ;

    // A request as large as the buffer goes straight to the caller's memory.
    bool direct = n >= kBufferBytes;
    std::uint8_t* target = direct ? static_cast<std::uint8_t*>(buffer) : m_buffer.get();
    std::size_t k = std::fread(target, 1, direct ? n : kBufferBytes, m_file);
    if (k == 0) {
        int code = std::feof(m_file) ? ZVPT_ERROR_EOS : ZVPT_ERROR_READ;
        std::clearerr(m_file);  // the file may still grow, or be read again after a seek
        return code;
    }
    m_filePosition += k;
    if (!direct) {
        // A fill reads a whole buffer from the position and hands over only n of it: a request for
        // 100 reads up to 524288 bytes and keeps the rest for later calls.
        m_bufferStart = m_position;
        m_readBytes = static_cast<std::uint32_t>(k);
        k = std::min<std::size_t>(k, n);
        std::memcpy(buffer, m_buffer.get(), k);
    }
    m_position += k;
    got = static_cast<std::uint32_t>(k);
    return ZVPT_SUCCESS;
}

int ZVPT_WCharStdcFileByteStream::ReadInPlace(std::uint32_t n, const std::uint8_t*& data) {
    data = nullptr;
    // Fails without the private buffer or for more than one buffer's worth, and the caller then
    // falls back to ReadPartial; the pointer stays good only until the buffer is refilled or
    // written into.
    if (m_file == nullptr || !m_buffer || n > kBufferBytes) return ZVPT_FAILURE;
    // The n bytes must lie wholly inside the read-ahead; otherwise it is dropped and refilled from
    // the position. With 524288 bytes held from 0 and the position at 524280, a request for 16
    // seeks back to 524280 and rereads.
    const bool held = m_readBytes > 0 && m_position >= m_bufferStart && m_position - m_bufferStart <= m_readBytes &&
                      n <= m_readBytes - (m_position - m_bufferStart);
    if (!held) {
        m_readBytes = 0;
        if (!WriteBuffered() || !PlaceFile()) return ZVPT_FAILURE;
        std::size_t k = std::fread(m_buffer.get(), 1, kBufferBytes, m_file);
        if (k == 0) {
            std::clearerr(m_file);
            return ZVPT_FAILURE;
        }
        m_filePosition += k;
        m_bufferStart = m_position;
        m_readBytes = static_cast<std::uint32_t>(k);
        // Too few before the end: what was read stays ahead for ReadPartial.
        if (k < n) return ZVPT_FAILURE;
    }
    data = m_buffer.get() + (m_position - m_bufferStart);
    m_position += n;
    return ZVPT_SUCCESS;
}

int ZVPT_WCharStdcFileByteStream::WritePartial(const void* buffer, std::uint32_t n, std::uint32_t& put) {
    if (n == 0) return ZVPT_SUCCESS;
    put = 0;
    if (m_file == nullptr || !m_writable) return ZVPT_ERROR_WRITE;
    if (!m_buffer) {
        std::size_t k = std::fwrite(buffer, 1, n, m_file);
        if (k == 0) return ZVPT_ERROR_WRITE;
        put = static_cast<std::uint32_t>(k);
        m_position += k;
        return ZVPT_SUCCESS;
    }

    m_readBytes = 0;  // bytes read ahead are stale once the file changes
    // Pending bytes must stay contiguous, so a write that does not fit the space left flushes them
    // first: with 524000 pending, a 500-byte write finds 288 free and flushes. While bytes are
    // pending, the position is their end.
    if (m_writeBytes > 0 && kBufferBytes - m_writeBytes < n && !WriteBuffered()) return ZVPT_ERROR_WRITE;
    if (m_writeBytes == 0) {
        if (!PlaceFile()) return ZVPT_ERROR_WRITE;
        // With nothing pending, a write of a whole buffer or more goes straight to stdio; a
        // partial write still succeeds, with put below n.
        if (n >= kBufferBytes) {
            std::size_t k = std::fwrite(buffer, 1, n, m_file);
            m_filePosition += k;
            m_position += k;
            put = static_cast<std::uint32_t>(k);
            if (k == 0) {
                m_writeFailed = true;
                return ZVPT_ERROR_WRITE;
            }
            return ZVPT_SUCCESS;
        }
        // A new run starts at the logical position, where PlaceFile has just put the file.
        m_bufferStart = m_position;
    }
    std::memcpy(m_buffer.get() + m_writeBytes, buffer, n);
    m_writeBytes += n;
    m_position += n;
    put = n;
    return ZVPT_SUCCESS;
}

int ZVPT_WCharStdcFileByteStream::Seek(std::uint64_t position) {
    if (position == m_position) return ZVPT_SUCCESS;
    if (m_file == nullptr || position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return ZVPT_FAILURE;
    }
    // A target inside the read-ahead, its end included, only moves the logical position; the next
    // fill places the file.
    if (m_readBytes > 0 && position >= m_bufferStart && position - m_bufferStart <= m_readBytes) {
        m_position = position;  // within the bytes read ahead
        return ZVPT_SUCCESS;
    }
    // Pending bytes are written before the file moves; if that fails, the position stays as it
    // was.
    if (!WriteBuffered()) return ZVPT_FAILURE;
    if (fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0) {
        // The file stands where it stood; whatever was read ahead still matches it.
        return ZVPT_FAILURE;
    }
    m_readBytes = 0;
    m_filePosition = position;
    m_position = position;
    return ZVPT_SUCCESS;
}

int ZVPT_WCharStdcFileByteStream::Tell(std::uint64_t& position) {
    position = m_position;
    return ZVPT_SUCCESS;
}

int ZVPT_WCharStdcFileByteStream::GetSize(std::uint64_t& size) {
    // This is the size measured when the file was opened; writes through the stream do not change
    // it.
    size = m_size;
    return ZVPT_SUCCESS;
}

int ZVPT_WCharStdcFileByteStream::Flush() {
    if (m_file == nullptr) return ZVPT_ERROR_WRITE;
    // A short write from any earlier flush of the buffer makes this fail; fflush also pushes out
    // stdio's own buffer when the stream has none.
    bool ok = WriteBuffered() && !m_writeFailed;
    if (std::fflush(m_file) != 0) ok = false;
    return ok ? ZVPT_SUCCESS : ZVPT_ERROR_WRITE;
}

int ZVPT_WCharStdcFileByteStream::Close(bool syncToDevice) {
    if (m_file == nullptr) return ZVPT_ERROR_WRITE;
    bool ok = WriteBuffered() && !m_writeFailed;
    // Every check runs even after one fails; fsync runs only when all before it succeeded, and a
    // standard stream is neither synced nor closed.
    ok = std::fflush(m_file) == 0 && !std::ferror(m_file) && ok;
    if (ok && syncToDevice && !m_standard) ok = fsync(fileno(m_file)) == 0;
    if (!m_standard && std::fclose(m_file) != 0) ok = false;
    // With the file null, every later call fails and the destructor does nothing.
    m_file = nullptr;
    m_readBytes = 0;
    return ok ? ZVPT_SUCCESS : ZVPT_ERROR_WRITE;
}

ZVPT_FileByteStream::ZVPT_FileByteStream(const std::string& path, int mode) {
    ZVPT_WCharStdcFileByteStream* delegate = nullptr;
    int result = ZVPT_WCharStdcFileByteStream::Open(path, mode, delegate, this);
    // A failure to open or adopt throws with the result code; passing this as the owner lets the
    // delegate's Release delete this object.
    if (ZVPT_FAILED(result)) throw KELM_Exception{result};
    m_delegate.reset(delegate);
}

ZVPT_FileByteStream::ZVPT_FileByteStream(std::FILE* file, int mode) {
    ZVPT_WCharStdcFileByteStream* delegate = nullptr;
    int result = ZVPT_WCharStdcFileByteStream::Adopt(file, mode, delegate, this);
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
int ZVPT_FileByteStream::ReadInPlace(std::uint32_t n, const std::uint8_t*& data) {
    return m_delegate->ReadInPlace(n, data);
}
int ZVPT_FileByteStream::Close(bool syncToDevice) { return m_delegate->Close(syncToDevice); }

}  // namespace kelm
