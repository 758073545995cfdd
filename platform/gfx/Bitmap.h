#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Types.h"

namespace kelm::gfx {

// A lock record: where the locked pixels are and how they lie.
struct BitmapData {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::int32_t Stride = 0;
    PixelFormat Format = PixelFormat::Format32bppARGB;
    void* Scan0 = nullptr;
    std::uintptr_t Reserved = 0;
};

// A 32bppARGB bitmap with straight alpha: bytes B, G, R, A, rows top-down,
// stride width * 4. A Bitmap that exists is usable; one that cannot be made is
// never returned.
class Bitmap {
public:
    // Null for a width or height below 1 or a size whose bytes do not fit.
    // New pixels are 0 (transparent black). Large bitmaps come from pages the
    // system hands out zeroed on first touch, so pixels never written cost
    // neither time nor memory.
    static std::unique_ptr<Bitmap> Create(int width, int height);

    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    ~Bitmap();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int Stride() const { return m_width * 4; }

    // InvalidParameter outside the bitmap or for a null output.
    Status GetPixel(int x, int y, ARGB* color) const;
    Status SetPixel(int x, int y, ARGB color);

    // Locks a rectangle of the bitmap.
    //  - With ImageLockModeUserInputBuf, data->Scan0 and data->Stride name the
    //    caller's buffer: Read copies the pixels into it, and UnlockBits with
    //    Write copies them back.
    //  - Without it, 32bppARGB locks expose the bitmap's own pixels in place
    //    (so a Write lock sees the current pixels); 24bppRGB locks copy into a
    //    buffer of the bitmap's, read-only.
    // InvalidParameter when the rectangle is empty or reaches outside, or the
    // format or mode is not supported; WrongState while another lock is held.
    Status LockBits(const Rect& rect, unsigned flags, PixelFormat format, BitmapData* data);
    Status UnlockBits(BitmapData* data);

    // Direct access for the compositor and fast paths. The forms that can
    // write count as a change of the pixels (see ContentVersion).
    std::uint8_t* Scan0() {
        MarkChanged();
        return m_pixels.get();
    }
    const std::uint8_t* Scan0() const { return m_pixels.get(); }
    ARGB* Row(int y) {
        MarkChanged();
        return reinterpret_cast<ARGB*>(m_pixels.get() + static_cast<std::size_t>(y) * Stride());
    }
    const ARGB* Row(int y) const {
        return reinterpret_cast<const ARGB*>(m_pixels.get() + static_cast<std::size_t>(y) * Stride());
    }

    std::unique_ptr<Bitmap> Clone() const;

    // Equal numbers mean the same pixels: the number changes after any access
    // that can write them (a write lock, SetPixel, the writable Scan0 and
    // Row), and no two bitmaps ever share one. Lets a user keep what it
    // derived from the pixels for as long as they stay the same.
    std::uint64_t ContentVersion() const;

private:
    struct FreePixels {
        void operator()(std::uint8_t* pixels) const;
    };
    using Pixels = std::unique_ptr<std::uint8_t[], FreePixels>;

    Bitmap(int width, int height, Pixels pixels);

    int m_width;
    int m_height;
    Pixels m_pixels;

    void MarkChanged() { m_version.store(0, std::memory_order_relaxed); }

    struct Lock;
    std::unique_ptr<Lock> m_lock;  // the one lock held, if any
    // 0 until numbered after the last possible change.
    mutable std::atomic<std::uint64_t> m_version{0};
};

// Every image of the system is a decoded Bitmap.
using Image = Bitmap;

}  // namespace kelm::gfx
