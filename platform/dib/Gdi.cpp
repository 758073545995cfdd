/*
 * Implements the bitmap objects and GDI calls declared in Gdi.h on top of the pixel helpers in
 * DibPixels.h. A caller's header is checked and turned into a Layout by DescribeLayout, and
 * OwnLayout builds the matching Layout from a bitmap object. GetDIBits and SetDIBits then hand
 * both layouts to TransferRows. It maps each picture row to a storage row on each side through
 * PictureRow and either copies bytes or decodes each pixel to 0x00RRGGBB and re-encodes it.
 * Failures return zero or null and record a code with SetLastError.
 */
#include "platform/dib/Gdi.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "platform/dib/DibPixels.h"

namespace kelm::dib {

namespace {

// Each thread keeps its own code, starting at success; nothing here clears it when a call
// succeeds.
thread_local std::uint32_t t_lastError = ERROR_SUCCESS;

// The BI_RGB masks, red first: 5-5-5 at 16 bits and 8-8-8 at 32 bits.
constexpr std::uint32_t kDefault16Masks[3] = {0x7C00, 0x03E0, 0x001F};
constexpr std::uint32_t kDefault32Masks[3] = {0xFF0000, 0xFF00, 0xFF};

bool IsDibDepth(unsigned bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// How the pixels of one DIB layout are encoded and where its rows lie.
struct Layout {
    PixelFormat format;
    int width = 0;
    int height = 0;  // rows, positive
    bool topDown = false;
    std::uint64_t rowBytes = 0;
};

// The layout a header describes, with the masks or colour table that follow
// it; false with the last error set when the header is not one we accept.
bool DescribeLayout(const BITMAPINFOHEADER& h, const void* after, Layout* out) {
    // Only the 40-byte header is taken. A height of INT32_MIN is refused because negating it below
    // would overflow.
    if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == std::numeric_limits<std::int32_t>::min() || h.biPlanes != 1 || !IsDibDepth(h.biBitCount)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const unsigned bits = h.biBitCount;
    Layout layout;
    layout.width = h.biWidth;
    layout.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    layout.topDown = h.biHeight < 0;
    layout.rowBytes = DibRowBytes(h.biWidth, bits);
    // A zero row size means the width does not fit in 32 bits. The product cannot overflow 64
    // bits, since rowBytes is below 2^32 and height is at most 2^31 - 1.
    if (layout.rowBytes == 0 || layout.rowBytes * static_cast<std::uint64_t>(layout.height) > kMaxDibImageBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    PixelFormat& f = layout.format;
    f.bits = bits;
    if (h.biCompression == BI_BITFIELDS) {
        if (bits != 16 && bits != 32) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        // Three 32-bit masks are read from just after the header, so the caller must provide room
        // for them.
        std::memcpy(f.masks, after, sizeof(f.masks));
    } else if (h.biCompression == BI_RGB) {
        // BI_RGB at 24 bits or at 8 bits or fewer leaves the masks zero; those depths encode
        // colours without masks.
        if (bits == 16) std::memcpy(f.masks, kDefault16Masks, sizeof(f.masks));
        if (bits == 32) std::memcpy(f.masks, kDefault32Masks, sizeof(f.masks));
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (bits <= 8) {
        // Zero biClrUsed means a full table, e.g. 16 entries at 4 bits; a larger count is refused.
        const std::uint32_t full = 1u << bits;
        f.colorCount = h.biClrUsed == 0 ? full : h.biClrUsed;
        if (f.colorCount > full) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        // Points into the caller's memory rather than copying it, so the Layout is usable only
        // while that memory lives.
        f.colors = static_cast<const RGBQUAD*>(after);
    }
    *out = layout;
    return true;
}

std::unique_ptr<std::uint8_t[]> AllocateZeroed(std::uint64_t bytes) {
    // Sizes beyond size_t are refused, and nothrow new gives null instead of throwing; the
    // trailing () zero-fills the block.
    if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max()) return nullptr;
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]());
}

// The bitmap's own layout, its masks and table from the object.
Layout OwnLayout(const GdiBitmap& bitmap) {
    Layout layout;
    layout.width = bitmap.Width();
    layout.height = bitmap.Height();
    layout.topDown = bitmap.Header().biHeight < 0;
    layout.rowBytes = bitmap.RowBytes();
    PixelFormat& f = layout.format;
    f.bits = bitmap.BitCount();
    std::memcpy(f.masks, bitmap.Masks(), sizeof(f.masks));
    // Points into the bitmap's own vector, valid while the bitmap and its table are unchanged.
    f.colors = bitmap.Colors().empty() ? nullptr : bitmap.Colors().data();
    f.colorCount = static_cast<std::uint32_t>(bitmap.Colors().size());
    return layout;
}

// Row y of the picture (0 at the top) within a buffer of the layout holding
// the storage rows first .. first + count - 1; null when it is not there.
template <typename Byte>
Byte* PictureRow(Byte* buffer, const Layout& layout, unsigned first, unsigned count, int y) {
    // Bottom-up storage reverses rows, e.g. height 10: picture row 0 is storage row 9. A row is
    // present when first <= storage < first + count; with first 2 and count 3 those are storage
    // rows 2 to 4.
    const unsigned storage = layout.topDown ? static_cast<unsigned>(y) : static_cast<unsigned>(layout.height - 1 - y);
    if (storage < first || storage - first >= count) return nullptr;
    return buffer + static_cast<std::size_t>(storage - first) * layout.rowBytes;
}

// Copies the rows present in both buffers, converting pixels when the layouts differ.
template <typename In, typename Out>
void TransferRows(const Layout& from, In* src, unsigned srcFirst, unsigned srcCount, const Layout& to, Out* dst,
                  unsigned dstFirst, unsigned dstCount) {
    const bool same = SameEncoding(from.format, to.format);
    // With the same encoding, both layouts share depth and width (the callers check width), so
    // both rows are equally long and the copy includes the padding bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(std::min(from.rowBytes, to.rowBytes));
    // Every picture row is visited, and rows missing from either buffer are skipped, so only the
    // requested scan range is touched.
    for (int y = 0; y < from.height; ++y) {
        const std::uint8_t* in = PictureRow(src, from, srcFirst, srcCount, y);
        std::uint8_t* out = PictureRow(dst, to, dstFirst, dstCount, y);
        if (!in || !out) continue;
        if (same) {
            std::memcpy(out, in, rowBytes);
        } else {
            // Going through 0x00RRGGBB can lose precision; a palette target takes the nearest
            // table entry.
            for (int x = 0; x < from.width; ++x) {
                WritePixel(out, x, to.format.bits, EncodeRgb(to.format, DecodeRgb(from.format, ReadPixel(in, x, from.format.bits))));
            }
        }
    }
}

}  // namespace

std::uint32_t GetLastError() { return t_lastError; }
void SetLastError(std::uint32_t error) { t_lastError = error; }

std::uint64_t DibRowBytes(std::int64_t width, unsigned bitsPerPixel) {
    if (width <= 0 || bitsPerPixel == 0 || bitsPerPixel > 32) return 0;
    // Bits are rounded up to whole 32-bit words, e.g. width 5 at 24 bits: (120 + 31) / 32 = 4
    // words, so 16 bytes; width 3 at 1 bit gives 4 bytes.
    const std::uint64_t bytes = ((static_cast<std::uint64_t>(width) * bitsPerPixel + 31) / 32) * 4;
    return bytes > std::numeric_limits<std::uint32_t>::max() ? 0 : bytes;
}

std::uint8_t* GdiBitmap::TopRow(int y) {
    // Negative biHeight means top-down storage, so y maps to itself; otherwise the rows are
    // reversed. y is not range-checked.
    const int storage = m_header.biHeight < 0 ? y : Height() - 1 - y;
    return m_bits.get() + static_cast<std::size_t>(storage) * m_rowBytes;
}

const std::uint8_t* GdiBitmap::TopRow(int y) const { return const_cast<GdiBitmap*>(this)->TopRow(y); }

std::unique_ptr<GdiBitmap> CreateDIBSection(const BITMAPINFO* info, unsigned usage) {
    if (!info || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Layout layout;
    if (!DescribeLayout(info->bmiHeader, info->bmiColors, &layout)) return nullptr;
    // The object and the pixels are both requested before the check; if either fails, the
    // unique_ptrs free the other, and the error is reported as out of memory.
    std::unique_ptr<GdiBitmap> bitmap(new (std::nothrow) GdiBitmap());
    const std::uint64_t imageBytes = layout.rowBytes * static_cast<std::uint64_t>(layout.height);
    auto bits = AllocateZeroed(imageBytes);
    if (!bitmap || !bits) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bitmap->m_isDibSection = true;
    // The header keeps the caller's height sign and biClrUsed, but biSizeImage is replaced by the
    // computed size. The masks stored are the effective ones, the BI_RGB defaults included.
    bitmap->m_header = info->bmiHeader;
    bitmap->m_header.biSizeImage = static_cast<std::uint32_t>(imageBytes);
    std::memcpy(bitmap->m_masks, layout.format.masks, sizeof(bitmap->m_masks));
    if (layout.format.colors) {
        // The table is copied, so the section no longer depends on info.
        bitmap->m_colors.assign(layout.format.colors, layout.format.colors + layout.format.colorCount);
    }
    bitmap->m_rowBytes = layout.rowBytes;
    bitmap->m_bits = std::move(bits);
    return bitmap;
}

std::unique_ptr<GdiBitmap> CreateBitmap(int width, int height, unsigned planes, unsigned bitCount) {
    if (width <= 0 || height <= 0 || planes != 1 || (bitCount != 1 && bitCount != 16 && bitCount != 24 && bitCount != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::uint64_t rowBytes = DibRowBytes(width, bitCount);
    if (rowBytes == 0 || rowBytes * static_cast<std::uint64_t>(height) > kMaxDibImageBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::unique_ptr<GdiBitmap> bitmap(new (std::nothrow) GdiBitmap());
    auto bits = AllocateZeroed(rowBytes * static_cast<std::uint64_t>(height));
    if (!bitmap || !bits) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    BITMAPINFOHEADER& h = bitmap->m_header;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    // Negative height marks top-down storage, which TopRow and OwnLayout read from the sign.
    h.biHeight = -height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<std::uint16_t>(bitCount);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<std::uint32_t>(rowBytes * static_cast<std::uint64_t>(height));
    // Monochrome index 0 is black and index 1 is white.
    if (bitCount == 1) bitmap->m_colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{0xFF, 0xFF, 0xFF, 0}};
    if (bitCount == 16) std::memcpy(bitmap->m_masks, kDefault16Masks, sizeof(kDefault16Masks));
    if (bitCount == 32) std::memcpy(bitmap->m_masks, kDefault32Masks, sizeof(kDefault32Masks));
    bitmap->m_rowBytes = rowBytes;
    bitmap->m_bits = std::move(bits);
    return bitmap;
}

int GetObjectW(const GdiBitmap* bitmap, int size, void* out) {
    if (!bitmap || !out || size < static_cast<int>(sizeof(BITMAP))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAP bm;
    bm.bmWidth = bitmap->Width();
    bm.bmHeight = bitmap->Height();
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<std::uint16_t>(bitmap->BitCount());
    // Such bitmaps report no bits pointer and a 2-byte-padded width, e.g. width 10 at 1 bit: (10 +
    // 15) / 16 * 2 = 2 bytes.
    if (!bitmap->IsDibSection()) {
        // Device-dependent rows are padded to 2 bytes.
        bm.bmWidthBytes = static_cast<std::int32_t>(((static_cast<std::int64_t>(bm.bmWidth) * bm.bmBitsPixel + 15) / 16) * 2);
        std::memcpy(out, &bm, sizeof(bm));
        return sizeof(BITMAP);
    }
    bm.bmWidthBytes = static_cast<std::int32_t>(bitmap->RowBytes());
    bm.bmBits = const_cast<std::uint8_t*>(bitmap->Bits());
    // A buffer large enough for a BITMAP but not a DIBSECTION gets only the BITMAP part.
    if (size < static_cast<int>(sizeof(DIBSECTION))) {
        std::memcpy(out, &bm, sizeof(bm));
        return sizeof(BITMAP);
    }
    DIBSECTION ds;
    ds.dsBm = bm;
    ds.dsBmih = bitmap->Header();
    // For BI_RGB, dsBitfields stays at its zero defaults, and dshSection and dsOffset are always
    // null and 0.
    if (ds.dsBmih.biCompression == BI_BITFIELDS) std::memcpy(ds.dsBitfields, bitmap->Masks(), sizeof(ds.dsBitfields));
    std::memcpy(out, &ds, sizeof(ds));
    return sizeof(DIBSECTION);
}

unsigned GetDIBColorTable(const GdiBitmap* bitmap, unsigned start, unsigned count, RGBQUAD* colors) {
    if (!bitmap || !colors || !bitmap->IsDibSection()) return 0;
    const auto& table = bitmap->Colors();
    // A start at or past the end of the table, including an empty table, copies nothing; otherwise
    // count is clipped to the entries left.
    if (start >= table.size()) return 0;
    const unsigned n = std::min<unsigned>(count, static_cast<unsigned>(table.size()) - start);
    std::copy_n(table.begin() + start, n, colors);
    return n;
}

int GetDIBits(const GdiBitmap* bitmap, unsigned startScan, unsigned scanLines, void* bits, BITMAPINFO* info,
              unsigned usage) {
    if (!bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!info || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = info->bmiHeader;
    Layout to;
    if (!DescribeLayout(h, info->bmiColors, &to)) return 0;
    // The requested size must match exactly, with heights compared as positive row counts; no
    // scaling is done.
    if (to.width != bitmap->Width() || to.height != bitmap->Height()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const Layout from = OwnLayout(*bitmap);
    // A request at the bitmap's own palette depth gets the bitmap's table.
    if (to.format.colors && from.format.colors && to.format.bits == from.format.bits) {
        const std::uint32_t n = std::min(to.format.colorCount, from.format.colorCount);
        std::copy_n(from.format.colors, n, info->bmiColors);
    }
    h.biSizeImage = static_cast<std::uint32_t>(to.rowBytes * static_cast<std::uint64_t>(to.height));
    // Without a buffer, the call only fills in the image size (and the table) and returns the full
    // height.
    if (!bits) return to.height;
    if (startScan >= static_cast<unsigned>(to.height)) return 0;
    const unsigned lines = std::min<unsigned>(scanLines, static_cast<unsigned>(to.height) - startScan);
    // The source supplies every row. The destination holds only scan lines startScan to startScan
    // + lines - 1, counted in its own storage order.
    TransferRows(from, bitmap->Bits(), 0, static_cast<unsigned>(from.height), to, static_cast<std::uint8_t*>(bits),
                 startScan, lines);
    return static_cast<int>(lines);
}

int SetDIBits(GdiBitmap* bitmap, unsigned startScan, unsigned scanLines, const void* bits, const BITMAPINFO* info,
              unsigned usage) {
    if (!bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!info || !bits || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Layout from;
    if (!DescribeLayout(info->bmiHeader, info->bmiColors, &from)) return 0;
    if (from.width != bitmap->Width() || from.height != bitmap->Height()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (startScan >= static_cast<unsigned>(from.height)) return 0;
    const unsigned lines = std::min<unsigned>(scanLines, static_cast<unsigned>(from.height) - startScan);
    const Layout to = OwnLayout(*bitmap);
    // Here the range applies to the source rows, in the caller's storage order, and any row of the
    // bitmap may receive them. Palettes are not copied, so a table that differs from the bitmap's
    // converts through colours.
    TransferRows(from, static_cast<const std::uint8_t*>(bits), startScan, lines, to, bitmap->Bits(), 0,
                 static_cast<unsigned>(to.height));
    return static_cast<int>(lines);
}

}  // namespace kelm::dib
