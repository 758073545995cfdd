/*
 * Implements a 32bpp bitmap held in one calloc'd block, with bounds-checked pixel access, a single
 * rectangle lock, cloning and a content version. Every access that can write pixels calls
 * MarkChanged, which stores 0 in m_version, and the next ContentVersion call hands out a fresh
 * number from a process-wide counter. LockBits validates its arguments, builds a Lock record and
 * keeps it in m_lock. UnlockBits must follow before another lock can be taken, and it copies
 * written pixels back for locks that went through a buffer.
 */
#include "platform/gfx/Bitmap.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace kelm::gfx {

namespace {

// Largest bitmap we agree to make: 4 GiB of pixels.
constexpr std::uint64_t kMaxBitmapBytes = std::uint64_t{1} << 32;

int BytesPerPixel(PixelFormat format) { return format == PixelFormat::Format24bppRGB ? 3 : 4; }

bool IsSupported(PixelFormat format) {
    return format == PixelFormat::Format32bppARGB || format == PixelFormat::Format24bppRGB;
}

}  // namespace

// Lives in m_lock from LockBits to UnlockBits: rect, format and flags tell UnlockBits whether and
// where to copy back, and ownBuffer, when set, owns the memory scan0 points into.
struct Bitmap::Lock {
    Rect rect;
    unsigned flags = 0;
    PixelFormat format = PixelFormat::Format32bppARGB;
    std::uint8_t* scan0 = nullptr;  // where the caller sees the pixels
    std::int64_t stride = 0;
    bool inPlace = false;                       // the bitmap's own pixels
    std::unique_ptr<std::uint8_t[]> ownBuffer;  // 24bpp locks without a user buffer
};

// Pixels come from calloc in Create, so they are released with free.
void Bitmap::FreePixels::operator()(std::uint8_t* pixels) const { std::free(pixels); }

Bitmap::Bitmap(int width, int height, Pixels pixels)
    : m_width(width), m_height(height), m_pixels(std::move(pixels)) {}

Bitmap::~Bitmap() = default;

// Example: 1000 x 1000 gives rowBytes 4000 and bytes 4,000,000. The row limit keeps Stride() and
// the int32 stride LockBits reports from overflowing, so widths above 536,870,911 are refused; the
// size_t test refuses sizes a 32-bit size_t cannot express.
std::unique_ptr<Bitmap> Bitmap::Create(int width, int height) {
    if (width < 1 || height < 1) return nullptr;
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * 4;
    if (rowBytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return nullptr;
    const std::uint64_t bytes = rowBytes * static_cast<std::uint64_t>(height);
    if (bytes > kMaxBitmapBytes || bytes > std::numeric_limits<std::size_t>::max()) return nullptr;
    // Zeroed by the allocator: a large bitmap gets pages the system zeroes
    // when they are first touched, so pixels never written cost nothing.
    Pixels pixels(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bytes), 1)));
    if (!pixels) return nullptr;
    return std::unique_ptr<Bitmap>(new Bitmap(width, height, std::move(pixels)));
}

Status Bitmap::GetPixel(int x, int y, ARGB* color) const {
    if (!color || x < 0 || y < 0 || x >= m_width || y >= m_height) return Status::InvalidParameter;
    *color = Row(y)[x];
    return Status::Ok;
}

Status Bitmap::SetPixel(int x, int y, ARGB color) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return Status::InvalidParameter;
    Row(y)[x] = color;
    return Status::Ok;
}

namespace {

// Copies rows of the bitmap's 32bpp pixels into a buffer of the given format.
void CopyOut(const Bitmap& bitmap, const Rect& rect, PixelFormat format, std::uint8_t* dst, std::int64_t stride) {
    // Each destination row starts row * stride bytes from dst, so a negative stride fills the
    // buffer backwards from dst; in 24bpp the alpha is dropped and bytes go out as B, G, R.
    for (int row = 0; row < rect.Height; ++row) {
        const ARGB* src = bitmap.Row(rect.Y + row) + rect.X;
        std::uint8_t* out = dst + row * stride;
        if (format == PixelFormat::Format32bppARGB) {
            std::memcpy(out, src, static_cast<std::size_t>(rect.Width) * 4);
        } else {
            for (int i = 0; i < rect.Width; ++i) {
                out[3 * i] = BlueOf(src[i]);
                out[3 * i + 1] = GreenOf(src[i]);
                out[3 * i + 2] = RedOf(src[i]);
            }
        }
    }
}

void CopyIn(Bitmap& bitmap, const Rect& rect, PixelFormat format, const std::uint8_t* src, std::int64_t stride) {
    for (int row = 0; row < rect.Height; ++row) {
        ARGB* dst = bitmap.Row(rect.Y + row) + rect.X;
        const std::uint8_t* in = src + row * stride;
        if (format == PixelFormat::Format32bppARGB) {
            std::memcpy(dst, in, static_cast<std::size_t>(rect.Width) * 4);
        } else {
            for (int i = 0; i < rect.Width; ++i) dst[i] = MakeARGB(0xFF, in[3 * i + 2], in[3 * i + 1], in[3 * i]);
        }
    }
}

}  // namespace

Status Bitmap::LockBits(const Rect& rect, unsigned flags, PixelFormat format, BitmapData* data) {
    if (!data || !IsSupported(format)) return Status::InvalidParameter;
    if ((flags & (ImageLockModeRead | ImageLockModeWrite)) == 0) return Status::InvalidParameter;
    if (flags & ~unsigned(ImageLockModeRead | ImageLockModeWrite | ImageLockModeUserInputBuf)) {
        return Status::InvalidParameter;
    }
    // Subtracting rather than adding keeps the test free of int overflow: in a 100-pixel-wide
    // bitmap, X 90 with Width 20 fails as 90 > 80.
    if (rect.Width <= 0 || rect.Height <= 0 || rect.X < 0 || rect.Y < 0 || rect.X > m_width - rect.Width ||
        rect.Y > m_height - rect.Height) {
        return Status::InvalidParameter;
    }
    // Parameters are checked first, so a bad call reports InvalidParameter even while another lock
    // is held.
    if (m_lock) return Status::WrongState;

    auto lock = std::make_unique<Lock>();
    lock->rect = rect;
    lock->flags = flags;
    lock->format = format;
    const std::int64_t minStride = static_cast<std::int64_t>(rect.Width) * BytesPerPixel(format);

    if (flags & ImageLockModeUserInputBuf) {
        if (!data->Scan0) return Status::InvalidParameter;
        const std::int64_t stride = data->Stride;
        // The buffer may run either way, as long as the stride's magnitude covers one row: for a
        // 5-pixel 24bpp rectangle minStride is 15, so -16 and 15 pass while 12 fails.
        if (stride < minStride && -stride < minStride) return Status::InvalidParameter;
        lock->scan0 = static_cast<std::uint8_t*>(data->Scan0);
        lock->stride = stride;
        if (flags & ImageLockModeRead) CopyOut(*this, rect, format, lock->scan0, lock->stride);
    } else if (format == PixelFormat::Format32bppARGB) {
        // A read lock in place does not count as a change of the pixels.
        const std::uint8_t* pixels = std::as_const(*this).Scan0();
        lock->scan0 = const_cast<std::uint8_t*>(pixels) + static_cast<std::size_t>(rect.Y) * Stride() +
                      static_cast<std::size_t>(rect.X) * 4;
        if (flags & ImageLockModeWrite) MarkChanged();
        lock->stride = Stride();
        lock->inPlace = true;
    } else {
        // Rows of a 24bpp lock are padded to four bytes, as the platform does.
        const std::int64_t stride = (minStride + 3) & ~std::int64_t{3};
        const std::uint64_t bytes = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(rect.Height);
        lock->ownBuffer.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]);
        if (!lock->ownBuffer) return Status::OutOfMemory;
        lock->scan0 = lock->ownBuffer.get();
        lock->stride = stride;
        if (flags & ImageLockModeRead) CopyOut(*this, rect, format, lock->scan0, lock->stride);
    }

    data->Width = static_cast<std::uint32_t>(rect.Width);
    data->Height = static_cast<std::uint32_t>(rect.Height);
    // This fits int32: Create limits a bitmap row to INT32_MAX bytes, a padded 24bpp row is never
    // longer than 4 bytes a pixel, and a caller's stride arrived as int32.
    data->Stride = static_cast<std::int32_t>(lock->stride);
    data->Format = format;
    data->Scan0 = lock->scan0;
    data->Reserved = 0;
    // The record is stored only on success; an early return drops it, and any buffer with it,
    // leaving the bitmap unlocked.
    m_lock = std::move(lock);
    return Status::Ok;
}

Status Bitmap::UnlockBits(BitmapData* data) {
    if (!data) return Status::InvalidParameter;
    if (!m_lock) return Status::WrongState;
    // Moving the record out clears m_lock before any copying, and the record with its own buffer
    // is freed on return.
    std::unique_ptr<Lock> lock = std::move(m_lock);
    if (lock->flags & ImageLockModeWrite) {
        // Pixels locked in place were written after the lock was taken.
        MarkChanged();
        if (!lock->inPlace) CopyIn(*this, lock->rect, lock->format, lock->scan0, lock->stride);
    }
    return Status::Ok;
}

std::uint64_t Bitmap::ContentVersion() const {
    static std::atomic<std::uint64_t> next{1};
    std::uint64_t version = m_version.load(std::memory_order_relaxed);
    if (version != 0) return version;
    const std::uint64_t fresh = next.fetch_add(1, std::memory_order_relaxed);
    // If another thread numbered the bitmap between the load and here, the exchange fails, version
    // receives that number, and both callers return the same value.
    return m_version.compare_exchange_strong(version, fresh, std::memory_order_relaxed) ? fresh : version;
}

std::unique_ptr<Bitmap> Bitmap::Clone() const {
    auto copy = Create(m_width, m_height);
    if (copy) {
        std::memcpy(copy->Scan0(), Scan0(), static_cast<std::size_t>(m_width) * 4 * static_cast<std::size_t>(m_height));
    }
    return copy;
}

}  // namespace kelm::gfx
