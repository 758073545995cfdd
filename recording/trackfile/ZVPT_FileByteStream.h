#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "recording/trackfile/ZVPT_ByteStream.h"

namespace kelm {

class ZVPT_FileByteStream;

// True for "-stdin", "-stdout" and "-stderr", the paths that name the process's
// standard streams rather than files.
bool ZVPT_IsStandardStreamPath(const std::string& path);

// Open modes.
constexpr int ZVPT_FILE_MODE_READ = 0;        // an existing file, read only
constexpr int ZVPT_FILE_MODE_CREATE = 1;      // created or truncated, read and write
constexpr int ZVPT_FILE_MODE_READ_WRITE = 2;  // an existing file, read and write

// A stream over a C stdio file. The paths "-stdin", "-stdout" and "-stderr" name
// the process's standard streams, which are never closed by the stream.
//
// A file (not a standard stream) is read and written through one large buffer of
// the stream's own: atoms move in pieces of a few bytes, and a stdio call per
// piece would cost more than the bytes themselves. Seeks within the bytes read
// ahead cost nothing. Bytes written sit in the buffer until it is full, a read or
// seek elsewhere needs it, or Flush, Close or the destructor writes them.
class ZVPT_WCharStdcFileByteStream final : public ZVPT_ByteStream {
public:
    // Paths are UTF-8. Opening never blocks: reading takes only a regular file
    // (anything else gives ZVPT_ERROR_CANNOT_OPEN), and a device or pipe opened
    // for writing stays non-blocking, so a write it cannot take fails. On
    // failure out is null and the code is one of ZVPT_ERROR_INVALID_PARAMETER,
    // _NOT_FOUND, _PERMISSION_DENIED or _CANNOT_OPEN.
    static int Open(const std::string& path, int mode, ZVPT_WCharStdcFileByteStream*& out,
                    ZVPT_FileByteStream* owner);
    // A stream over a file the caller opened, which it owns from now on (closed
    // on failure too); the mode says how the file was opened.
    static int Adopt(std::FILE* file, int mode, ZVPT_WCharStdcFileByteStream*& out, ZVPT_FileByteStream* owner);

    ~ZVPT_WCharStdcFileByteStream() override;

    void AddReference() override;
    void Release() override;
    int ReadPartial(void* buffer, std::uint32_t n, std::uint32_t& got) override;
    int WritePartial(const void* buffer, std::uint32_t n, std::uint32_t& put) override;
    int Seek(std::uint64_t position) override;
    int Tell(std::uint64_t& position) override;
    // The size measured when the file was opened (0 for the standard streams).
    int GetSize(std::uint64_t& size) override;
    int Flush() override;
    // Lends bytes from the read-ahead buffer, refilled from the position when
    // they are not all in it; never for the standard streams.
    int ReadInPlace(std::uint32_t n, const std::uint8_t*& data) override;

    // Flushes, optionally forces the data to the device, and closes the file,
    // reporting any failure (a full device often shows only here). Every later
    // operation fails.
    int Close(bool syncToDevice);

private:
    ZVPT_WCharStdcFileByteStream(std::FILE* file, bool standard, bool writable, std::uint64_t size,
                                 std::unique_ptr<std::uint8_t[]> buffer, ZVPT_FileByteStream* owner);

    // Hands the buffered bytes to the file; a failure is kept for Flush and Close.
    bool WriteBuffered();
    // Moves the file to the stream's position when it stands elsewhere.
    bool PlaceFile();

    ZVPT_FileByteStream* m_owner;
    int m_referenceCount = 1;
    std::FILE* m_file;
    bool m_standard;
    bool m_writable;
    bool m_writeFailed = false;
    std::uint64_t m_position = 0;      // as the stream counts it
    std::uint64_t m_filePosition = 0;  // where the file itself stands
    std::uint64_t m_size;
    // Null for the standard streams, which keep stdio's buffering. It holds
    // either bytes read ahead, [start, start + readBytes), with the file at their
    // end, or bytes to write at [start, start + writeBytes), with the file at
    // start; never both.
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::uint64_t m_bufferStart = 0;
    std::uint32_t m_readBytes = 0;
    std::uint32_t m_writeBytes = 0;
};

// The stream the file code uses: opens its delegate in the constructor and throws
// KELM_Exception with the code when that fails. Shares the delegate's reference
// count; create it with new and Release it when done.
class ZVPT_FileByteStream final : public ZVPT_ByteStream {
public:
    ZVPT_FileByteStream(const std::string& path, int mode);
    // Adopts a file the caller opened, as ZVPT_WCharStdcFileByteStream::Adopt.
    ZVPT_FileByteStream(std::FILE* file, int mode);
    ~ZVPT_FileByteStream() override;

    void AddReference() override;
    void Release() override;
    int ReadPartial(void* buffer, std::uint32_t n, std::uint32_t& got) override;
    int WritePartial(const void* buffer, std::uint32_t n, std::uint32_t& put) override;
    int Seek(std::uint64_t position) override;
    int Tell(std::uint64_t& position) override;
    int GetSize(std::uint64_t& size) override;
    int Flush() override;
    int ReadInPlace(std::uint32_t n, const std::uint8_t*& data) override;

    int Close(bool syncToDevice);

private:
    std::unique_ptr<ZVPT_WCharStdcFileByteStream> m_delegate;
};

}  // namespace kelm
