#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"

namespace kelm::com {

struct ISequentialStream : IUnknown {
    static constexpr IID kIid = MakeGuid("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
    using Base = IUnknown;

    virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) noexcept = 0;
    virtual HRESULT Write(const void* buffer, ULONG size, ULONG* written) noexcept = 0;

protected:
    ~ISequentialStream() = default;
};

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;
constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;
constexpr DWORD STGTY_STREAM = 2;

struct STATSTG {
    BSTR pwcsName;  // always null: memory streams have no name
    DWORD type;
    ULONGLONG cbSize;
};

struct IStream : ISequentialStream {
    static constexpr IID kIid = MakeGuid("{0000000C-0000-0000-C000-000000000046}");
    using Base = ISequentialStream;

    // STG_E_INVALIDFUNCTION for a position before the start.
    virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) noexcept = 0;
    virtual HRESULT SetSize(ULONGLONG size) noexcept = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) noexcept = 0;

protected:
    ~IStream() = default;
};

// Movable global memory: a block whose size is what it was allocated with
// (a stream over it may allocate more than it has written).
struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

// Null when the size does not fit memory.
HGLOBAL GlobalAlloc(UINT flags, std::size_t size) noexcept;
// Null on failure; the block stays as it was.
HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t size, UINT flags) noexcept;
// Null for a locked block (it is then not freed).
HGLOBAL GlobalFree(HGLOBAL block) noexcept;
void* GlobalLock(HGLOBAL block) noexcept;
// FALSE once the block is no longer locked.
BOOL GlobalUnlock(HGLOBAL block) noexcept;
std::size_t GlobalSize(HGLOBAL block) noexcept;

// A stream over a block (a new empty one for null); with deleteOnRelease the
// stream owns the block and frees it with its last reference. Writing past
// the end grows the block. The stream's size is what was written or set.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) noexcept;
// The block under a stream made by CreateStreamOnHGlobal.
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block) noexcept;

inline constexpr const IID& IID_ISequentialStream = ISequentialStream::kIid;
inline constexpr const IID& IID_IStream = IStream::kIid;

}  // namespace kelm::com
