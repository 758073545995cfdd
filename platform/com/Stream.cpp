/*
 * Emulates movable global memory blocks on the C heap, with an IStream that reads, writes, seeks
 * and resizes over one such block. A GlobalBlock records its bytes, their allocated size and a
 * lock count, and GlobalReAlloc and GlobalFree leave a locked block untouched. HGlobalStream keeps
 * its own logical size and position apart from the block's allocated size. It grows the block
 * through GlobalReAlloc when a write passes the end. GetHGlobalFromStream recognises these streams
 * by a private interface id.
 */
#include "platform/com/Stream.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/com/ComObject.h"

namespace kelm::com {

// The object an HGLOBAL points at. data stays null while size is 0, and locks counts GlobalLock
// calls that GlobalUnlock has not yet matched.
struct GlobalBlock {
    void* data = nullptr;
    std::size_t size = 0;
    ULONG locks = 0;
};

namespace {
// No single block beyond this: far more than any image the system moves.
constexpr std::size_t kMaxBlock = std::size_t{1} << 40;

// Only HGlobalStream answers this id, so GetHGlobalFromStream can tell its own streams from other
// IStream implementations.
const IID kIidHGlobalStream = MakeGuid("{8C3B5A1E-6F0D-4E62-9B47-2D5A0E7C1F93}");

class HGlobalStream final : public ComObject<IStream> {
public:
    // The logical size starts at the block's allocated size, so the whole of an existing block is
    // readable from position 0.
    HGlobalStream(HGLOBAL block, bool owns) noexcept : m_block(block), m_owns(owns), m_size(block->size) {}
    ~HGlobalStream() override {
        if (m_owns) GlobalFree(m_block);
    }

    HGLOBAL Block() const { return m_block; }

    // Copies only what lies between the position and the logical size. With size 10, position 8
    // and a request for 5, n is 2 and the position becomes 10. A position at or past the end reads
    // 0 bytes and still succeeds.
    HRESULT Read(void* buffer, ULONG size, ULONG* read) noexcept override {
        if (!buffer && size > 0) return STG_E_INVALIDPOINTER;
        const ULONGLONG available = m_position < m_size ? m_size - m_position : 0;
        const ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(available, size));
        if (n > 0) std::memcpy(buffer, static_cast<char*>(m_block->data) + m_position, n);
        m_position += n;
        if (read) *read = n;
        return S_OK;
    }

    HRESULT Write(const void* buffer, ULONG size, ULONG* written) noexcept override {
        // Cleared first so that every failure reports nothing written.
        if (written) *written = 0;
        if (!buffer && size > 0) return STG_E_INVALIDPOINTER;
        if (size == 0) return S_OK;
        const ULONGLONG end = m_position + size;
        // If the block cannot grow, the position, size and data stay as they were.
        if (end > kMaxBlock || !Reserve(static_cast<std::size_t>(end))) return STG_E_MEDIUMFULL;
        std::memcpy(static_cast<char*>(m_block->data) + m_position, buffer, size);
        m_position = end;
        if (end > m_size) m_size = end;
        if (written) *written = size;
        return S_OK;
    }

    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) noexcept override {
        LONGLONG base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(m_position); break;
        case STREAM_SEEK_END: base = static_cast<LONGLONG>(m_size); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        LONGLONG target = 0;
        // Positions past the end are accepted. Only a negative result or a signed overflow is
        // refused, and then the position is unchanged.
        if (__builtin_add_overflow(base, move, &target) || target < 0) return STG_E_INVALIDFUNCTION;
        m_position = static_cast<ULONGLONG>(target);
        if (newPosition) *newPosition = m_position;
        return S_OK;
    }

    HRESULT SetSize(ULONGLONG size) noexcept override {
        if (size > kMaxBlock) return STG_E_MEDIUMFULL;
        // Growing zero-fills from the old logical size to the new one. Shrinking only lowers the
        // logical size and keeps both the block's allocation and the position.
        if (size > m_size) {
            if (!Reserve(static_cast<std::size_t>(size))) return STG_E_MEDIUMFULL;
            std::memset(static_cast<char*>(m_block->data) + m_size, 0, static_cast<std::size_t>(size - m_size));
        }
        m_size = size;
        return S_OK;
    }

    HRESULT Stat(STATSTG* stat, DWORD) noexcept override {
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{nullptr, STGTY_STREAM, m_size};
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) noexcept override {
        if (iid == kIidHGlobalStream) return this;
        return ComObject::FindInterface(iid);
    }

private:
    // Grows the block to hold `needed` bytes, by half again at least, so
    // that many small writes do not copy the block each time.
    bool Reserve(std::size_t needed) {
        // GlobalReAlloc returns the same handle, so m_block stays valid. With 100 bytes allocated
        // and 101 needed, 150 are requested. If half again would pass kMaxBlock, exactly `needed`
        // is requested instead.
        if (needed <= m_block->size) return true;
        std::size_t grown = m_block->size + m_block->size / 2;
        if (grown < needed) grown = needed;
        if (grown > kMaxBlock) grown = needed;
        return GlobalReAlloc(m_block, grown, GMEM_MOVEABLE) != nullptr;
    }

    HGLOBAL m_block;
    bool m_owns;
    ULONGLONG m_size;
    ULONGLONG m_position = 0;
};
}  // namespace

// GMEM_ZEROINIT is the only flag honoured. A size of 0 makes a block with no data.
HGLOBAL GlobalAlloc(UINT flags, std::size_t size) noexcept {
    if (size > kMaxBlock) return nullptr;
    auto* block = new (std::nothrow) GlobalBlock;
    if (!block) return nullptr;
    if (size > 0) {
        block->data = (flags & GMEM_ZEROINIT) ? std::calloc(size, 1) : std::malloc(size);
        if (!block->data) {
            delete block;
            return nullptr;
        }
    }
    block->size = size;
    return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t size, UINT) noexcept {
    // The flags are ignored. A locked block is refused, and a failed realloc keeps the old data
    // and size, because realloc leaves its input intact.
    if (!block || size > kMaxBlock || block->locks > 0) return nullptr;
    if (size == 0) {
        std::free(block->data);
        block->data = nullptr;
        block->size = 0;
        return block;
    }
    void* data = std::realloc(block->data, size);
    if (!data) return nullptr;
    block->data = data;
    block->size = size;
    return block;
}

HGLOBAL GlobalFree(HGLOBAL block) noexcept {
    if (!block) return nullptr;
    // A locked block is handed back unfreed. Success returns null.
    if (block->locks > 0) return block;
    std::free(block->data);
    delete block;
    return nullptr;
}

void* GlobalLock(HGLOBAL block) noexcept {
    if (!block) return nullptr;
    ++block->locks;
    // A block of size 0 has no bytes to point at; hand out a valid address anyway.
    static char empty;
    return block->data ? block->data : &empty;
}

BOOL GlobalUnlock(HGLOBAL block) noexcept {
    // Returns TRUE while other locks remain. Returns FALSE when this was the last lock or the
    // block was not locked.
    if (!block || block->locks == 0) return FALSE;
    --block->locks;
    return block->locks > 0 ? TRUE : FALSE;
}

std::size_t GlobalSize(HGLOBAL block) noexcept { return block ? block->size : 0; }

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) noexcept {
    if (!stream) return E_INVALIDARG;
    *stream = nullptr;
    // On failure only a block made here is freed. GlobalFree(nullptr) does nothing, so a caller's
    // block is never freed.
    HGLOBAL madeHere = nullptr;
    if (!block) {
        block = madeHere = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!block) return E_OUTOFMEMORY;
    }
    ComPtr<HGlobalStream> s = MakeCom<HGlobalStream>(block, deleteOnRelease != FALSE);
    if (!s) {
        GlobalFree(madeHere);
        return E_OUTOFMEMORY;
    }
    *stream = s.Detach();
    return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block) noexcept {
    if (!stream || !block) return E_INVALIDARG;
    *block = nullptr;
    void* inner = nullptr;
    if (FAILED(stream->QueryInterface(kIidHGlobalStream, &inner))) return E_INVALIDARG;
    auto* s = static_cast<HGlobalStream*>(inner);
    *block = s->Block();
    // This Release returns the reference the successful query added. The handle comes back without
    // a reference of its own.
    s->Release();
    return S_OK;
}

}  // namespace kelm::com
