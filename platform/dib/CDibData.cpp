/*
 * Keeps a DIB as one packed block (header, optional masks, colour table, rows) and gives pixel
 * access over it in raw pixel values. CreateFromBitmap copies any GDI bitmap into a block it owns;
 * AttachToSection keeps only the header, masks and table and works on a DIB section's own rows.
 * Both end in Attach, which checks the layout, builds a table of row pointers in top-down order
 * and caches the masks. An object is set up once: a second call fails until Release, which the
 * destructor also runs. GetPixel, SetPixel, FillSpan and the scans then work on those rows,
 * ColorToPixel turns a colour into a pixel value, and WriteToBitmap copies the rows back.
 */
#include "platform/dib/CDibData.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/dib/DibPixels.h"

namespace kelm::dib {

namespace {

// Masks assumed for 16-bit (5-5-5) and 32-bit (8-8-8) pixels that have no masks of their own.
constexpr std::uint32_t kDefault16Masks[3] = {0x7C00, 0x03E0, 0x001F};
constexpr std::uint32_t kDefault32Masks[3] = {0xFF0000, 0xFF00, 0xFF};
constexpr std::uint64_t kHeaderBytes = sizeof(BITMAPINFOHEADER);

// Planes times bits rounds up to the next supported depth: 3 gives 4, 12 gives 16, 0 gives 1, and
// above 32 gives 0 to mark the layout invalid.
unsigned RoundedDepth(std::uint64_t bits) {
    for (unsigned depth : {1u, 2u, 4u, 8u, 16u, 24u, 32u}) {
        if (bits <= depth) return depth;
    }
    return 0;
}

}  // namespace

CDibData::~CDibData() { Release(); }

// valid stays false for a non-positive width, a zero height, a height whose negation does not fit
// 32 bits, an unsupported depth, an image above kMaxDibImageBytes or more colours than the depth
// allows. The bits follow the used colours, while totalBytes reserves the full table: at 8 bits
// with biClrUsed 16, the bits start at 40 + 64 = 104 bytes, yet 40 + 1024 bytes precede the image
// in the total.
CDibData::Layout CDibData::ComputeLayout(const BITMAPINFOHEADER& header) {
    Layout layout;
    const unsigned bits = RoundedDepth(std::uint64_t{header.biPlanes} * header.biBitCount);
    if (bits == 0 || header.biWidth <= 0 || header.biHeight == 0 ||
        header.biHeight == std::numeric_limits<std::int32_t>::min()) {
        return layout;
    }
    const std::uint64_t rows = static_cast<std::uint64_t>(header.biHeight < 0 ? -std::int64_t{header.biHeight}
                                                                               : std::int64_t{header.biHeight});
    layout.bitsPerPixel = bits;
    layout.rowBytes = DibRowBytes(header.biWidth, bits);
    if (layout.rowBytes == 0 || layout.rowBytes * rows > kMaxDibImageBytes) return layout;
    layout.imageBytes = header.biSizeImage != 0 ? header.biSizeImage : layout.rowBytes * rows;
    layout.maskBytes = header.biCompression == BI_BITFIELDS ? 12 : 0;
    std::uint64_t tableSpace = 0;
    if (bits <= 8) {
        const std::uint64_t full = std::uint64_t{1} << bits;
        layout.colorCount = header.biClrUsed != 0 ? header.biClrUsed : full;
        if (layout.colorCount > full) return layout;
        tableSpace = 4 * full;
    }
    layout.bitsOffset = kHeaderBytes + layout.maskBytes + 4 * layout.colorCount;
    layout.totalBytes = kHeaderBytes + layout.maskBytes + tableSpace + layout.imageBytes;
    layout.valid = true;
    return layout;
}

// The header must be followed in memory by its masks and colour table; null when the header is
// invalid.
std::uint8_t* CDibData::BitsPointer(BITMAPINFOHEADER* header) {
    const Layout layout = ComputeLayout(*header);
    if (!layout.valid) return nullptr;
    return reinterpret_cast<std::uint8_t*>(header) + layout.bitsOffset;
}

bool CDibData::CreateFromBitmap(const GdiBitmap* bitmap) {
    if (m_header) {
        SetLastError(ERROR_ALREADY_INITIALIZED);
        return false;
    }
    DIBSECTION ds;
    // GetObjectW returns the size of what it filled, and only a DIB section fills the whole
    // DIBSECTION; that size tells the two kinds apart.
    const int described = bitmap ? GetObjectW(bitmap, sizeof(ds), &ds) : 0;
    if (described == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    const bool isSection = described == static_cast<int>(sizeof(DIBSECTION));
    BITMAPINFOHEADER header;
    std::uint32_t masks[3] = {0, 0, 0};
    if (isSection) {
        header = ds.dsBmih;
        if (header.biCompression == BI_BITFIELDS) std::memcpy(masks, ds.dsBitfields, sizeof(masks));
    } else {
        header.biSize = kHeaderBytes;
        header.biWidth = ds.dsBm.bmWidth;
        header.biHeight = ds.dsBm.bmHeight;
        header.biPlanes = ds.dsBm.bmPlanes;
        header.biBitCount = ds.dsBm.bmBitsPixel;
        header.biCompression = BI_RGB;
        // A plain bitmap gets a full colour table at 8 bits or less, and masks at 16 or 32 bits,
        // which the defaults below fill.
        if (header.biBitCount <= 8) header.biClrUsed = 1u << header.biBitCount;
        if (header.biBitCount == 16 || header.biBitCount == 32) header.biCompression = BI_BITFIELDS;
    }
    Layout layout = ComputeLayout(header);
    if (!layout.valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (header.biCompression == BI_BITFIELDS && masks[0] == 0 && masks[1] == 0 && masks[2] == 0) {
        std::memcpy(masks, layout.bitsPerPixel == 16 ? kDefault16Masks : kDefault32Masks, sizeof(masks));
    }
    // The total can only pass the size_t limit where size_t is narrower than 64 bits.
    if (layout.totalBytes > std::numeric_limits<std::size_t>::max()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    const std::size_t total = static_cast<std::size_t>(layout.totalBytes);
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[total]);
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // The rows are written whole below; everything else starts as zero.
    const std::uint64_t rows = static_cast<std::uint64_t>(std::abs(std::int64_t{header.biHeight}));
    const std::uint64_t rowsEnd = std::min<std::uint64_t>(layout.bitsOffset + layout.rowBytes * rows, total);
    std::memset(block.get(), 0, static_cast<std::size_t>(std::min<std::uint64_t>(layout.bitsOffset, total)));
    if (rowsEnd < total) std::memset(block.get() + rowsEnd, 0, total - static_cast<std::size_t>(rowsEnd));

    auto* info = reinterpret_cast<BITMAPINFO*>(block.get());
    std::memcpy(&info->bmiHeader, &header, sizeof(header));
    if (layout.maskBytes) std::memcpy(block.get() + kHeaderBytes, masks, sizeof(masks));
    // Only a section has a colour table to read here; for a plain bitmap it stays zero.
    if (isSection && layout.bitsPerPixel <= 8) {
        GetDIBColorTable(bitmap, 0, static_cast<unsigned>(layout.colorCount),
                         reinterpret_cast<RGBQUAD*>(block.get() + kHeaderBytes + layout.maskBytes));
    }
    // First let the platform complete the header, then read the rows if they fit.
    const unsigned height = static_cast<unsigned>(rows);
    if (GetDIBits(bitmap, 0, height, nullptr, info, DIB_RGB_COLORS) == 0) {
        SetLastError(ERROR_BAD_DRIVER_LEVEL);
        return false;
    }
    // The header may have changed in the first call, so the layout is computed again, and the rows
    // are read only if they still fit the block, never past its end.
    layout = ComputeLayout(info->bmiHeader);
    if (!layout.valid || layout.bitsOffset + layout.imageBytes > total ||
        GetDIBits(bitmap, 0, height, block.get() + layout.bitsOffset, info, DIB_RGB_COLORS) == 0) {
        SetLastError(ERROR_BAD_DRIVER_LEVEL);
        return false;
    }
    return Attach(std::move(block), total, nullptr);
}

// The section is borrowed, not owned: Release only forgets it, so it must stay alive while
// attached. The block is sized to end where the bits would start.
bool CDibData::AttachToSection(GdiBitmap* section) {
    if (m_header) {
        SetLastError(ERROR_ALREADY_INITIALIZED);
        return false;
    }
    if (!section || !section->IsDibSection()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    const BITMAPINFOHEADER& header = section->Header();
    const Layout layout = ComputeLayout(header);
    if (!layout.valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(layout.bitsOffset);
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[size]());
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    std::memcpy(block.get(), &header, sizeof(header));
    if (layout.maskBytes) std::memcpy(block.get() + kHeaderBytes, section->Masks(), 12);
    if (layout.bitsPerPixel <= 8) {
        GetDIBColorTable(section, 0, static_cast<unsigned>(layout.colorCount),
                         reinterpret_cast<RGBQUAD*>(block.get() + kHeaderBytes + layout.maskBytes));
    }
    return Attach(std::move(block), size, section);
}

// Takes ownership of block even when it fails. The header must be a plain BITMAPINFOHEADER (biSize
// exactly 40), so larger header versions are refused.
bool CDibData::Attach(std::unique_ptr<std::uint8_t[]> block, std::uint64_t size, GdiBitmap* section) {
    if (size < kHeaderBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block.get());
    const Layout layout = ComputeLayout(*header);
    const std::uint64_t rows = static_cast<std::uint64_t>(std::abs(std::int64_t{header->biHeight}));
    // The rows themselves must lie in their memory, whatever the header's image size says.
    const bool fits = section ? layout.bitsOffset <= size && section->RowBytes() == layout.rowBytes &&
                                    static_cast<std::uint64_t>(section->Height()) == rows
                              : layout.totalBytes <= size && layout.bitsOffset + layout.rowBytes * rows <= size;
    if (header->biSize != kHeaderBytes || !layout.valid || !fits) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::unique_ptr<std::uint8_t*[]> rowTable(new (std::nothrow) std::uint8_t*[static_cast<std::size_t>(rows)]);
    if (!rowTable) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    std::uint8_t* bits = section ? section->Bits() : block.get() + layout.bitsOffset;
    const bool topDown = header->biHeight < 0;
    for (std::uint64_t i = 0; i < rows; ++i) {
        // A bottom-up DIB stores the bottom row first: with 3 rows, row 0 is stored at index 2.
        const std::uint64_t stored = topDown ? i : rows - 1 - i;
        rowTable[i] = bits + stored * layout.rowBytes;
    }
    std::uint32_t masks[3] = {0, 0, 0};
    // Masks come from after the header under BI_BITFIELDS, else 5-5-5 at 16 bits and 8-8-8 at 24
    // or 32 bits; palette depths keep zero masks.
    if (header->biCompression == BI_BITFIELDS) {
        std::memcpy(masks, block.get() + kHeaderBytes, sizeof(masks));
    } else if (layout.bitsPerPixel == 16) {
        std::memcpy(masks, kDefault16Masks, sizeof(masks));
    } else if (layout.bitsPerPixel >= 24) {
        std::memcpy(masks, kDefault32Masks, sizeof(masks));
    }

    m_block = std::move(block);
    m_section = section;
    m_blockSize = size;
    m_header = header;
    m_bits = bits;
    m_rows = std::move(rowTable);
    m_bitsPerPixel = static_cast<std::uint16_t>(layout.bitsPerPixel);
    m_colorCount = static_cast<std::uint32_t>(layout.colorCount);
    // The colour table always lies in the object's own block, for a section too.
    m_colorTable = layout.bitsPerPixel <= 8
                       ? reinterpret_cast<RGBQUAD*>(m_block.get() + kHeaderBytes + layout.maskBytes)
                       : nullptr;
    for (int i = 0; i < 3; ++i) {
        m_masks[i] = masks[i];
        m_positions[i] = static_cast<std::int16_t>(MaskPosition(masks[i]));
        m_losses[i] = static_cast<std::int16_t>(MaskLoss(masks[i]));
    }
    m_height = static_cast<int>(rows);
    // At 32 bits only the masked bits count, e.g. 0x00FFFFFF under 8-8-8 masks; otherwise every
    // bit of the depth: 0xFFFF at 16, 0xFFFFFF at 24.
    m_valueMask = layout.bitsPerPixel == 32 ? (masks[0] | masks[1] | masks[2])
                                            : (std::uint32_t{1} << layout.bitsPerPixel) - 1;
    return true;
}

bool CDibData::WriteToBitmap(GdiBitmap* bitmap) const {
    if (!m_header || !bitmap) return false;
    // An attached section's rows already are the bitmap's pixels, so there is nothing to copy.
    if (bitmap == m_section) return true;
    // The header can be passed as a BITMAPINFO because its masks and colour table follow it in the
    // block. Succeeds only if every row was written.
    return SetDIBits(bitmap, 0, static_cast<unsigned>(m_height), m_bits, reinterpret_cast<const BITMAPINFO*>(m_header),
                     DIB_RGB_COLORS) == m_height;
}

void CDibData::Release() {
    m_block.reset();
    m_section = nullptr;
    m_blockSize = 0;
    m_header = nullptr;
    m_bits = nullptr;
    m_rows.reset();
    m_colorTable = nullptr;
    m_bitsPerPixel = 0;
    m_colorCount = 0;
    for (int i = 0; i < 3; ++i) {
        m_masks[i] = 0;
        m_positions[i] = 0;
        m_losses[i] = 0;
    }
    m_height = 0;
    // All ones, not zero, as before any setup.
    m_valueMask = 0xFFFFFFFFu;
}

// Red is read from the low byte, green from the next and blue from the third. At 8 bits or less
// the result is a colour table index chosen by NearestColorIndex; kNoValue passes through
// unchanged.
std::uint32_t CDibData::ColorToPixel(std::uint32_t colour) const {
    if (colour == kNoValue) return kNoValue;
    const std::uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    if (m_bitsPerPixel <= 8) {
        return NearestColorIndex(m_colorTable, m_colorCount, static_cast<int>(r), static_cast<int>(g),
                                 static_cast<int>(b));
    }
    if (m_bitsPerPixel == 24 || (m_bitsPerPixel == 32 && m_header->biCompression != BI_BITFIELDS)) {
        // Packed as 0xRRGGBB: colour 0x00336699 gives 0x996633.
        return (r << 16) | (g << 8) | b;
    }
    // Only bits a pixel can hold, so that a written value reads back as itself.
    return (EncodeChannel(r, m_positions[0], m_losses[0]) | EncodeChannel(g, m_positions[1], m_losses[1]) |
            EncodeChannel(b, m_positions[2], m_losses[2])) &
           m_valueMask;
}

std::uint32_t CDibData::GetPixel(int x, int y) const {
    // y counts from the top, whatever the DIB's stored order. Out of range gives kNoValue.
    if (!m_header || x < 0 || y < 0 || x >= m_header->biWidth || y >= m_height) return kNoValue;
    return ReadPixel(m_rows[y], x, m_bitsPerPixel) & m_valueMask;
}

bool CDibData::SetPixel(int x, int y, std::uint32_t value) {
    if (!m_header || x < 0 || y < 0 || x >= m_header->biWidth || y >= m_height) return false;
    // At 32 bits the bits outside the masks are set to one, e.g. the fourth byte becomes 0xFF
    // under 8-8-8 masks; reads mask them off, so the value still reads back as given.
    WritePixel(m_rows[y], x, m_bitsPerPixel, m_bitsPerPixel == 32 ? value | ~m_valueMask : value);
    return true;
}

// Both ends are inclusive and may come in either order; a span partly outside the row is clipped,
// and one wholly outside it fails. At 8 bits only the low byte of value is used.
bool CDibData::FillSpan(int x1, int x2, int y, std::uint32_t value) {
    if (!m_header || value == kNoValue || y < 0 || y >= m_height) return false;
    if (x2 < x1) std::swap(x1, x2);
    const int width = m_header->biWidth;
    if ((x1 < 0 && x2 < 0) || (x1 >= width && x2 >= width)) return false;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, width - 1);
    std::uint8_t* row = m_rows[y];
    const std::size_t count = static_cast<std::size_t>(x2 - x1) + 1;
    switch (m_bitsPerPixel) {
        case 32: std::fill_n(reinterpret_cast<std::uint32_t*>(row) + x1, count, value | ~m_valueMask); break;
        case 8: std::memset(row + x1, static_cast<int>(value & 0xFF), count); break;
        case 1:
        case 2:
        case 4: {
            // Whole bytes at once, the partial bytes at the ends pixel by pixel.
            const int perByte = 8 / m_bitsPerPixel;
            int x = x1;
            for (; x <= x2 && x % perByte != 0; ++x) WritePixel(row, x, m_bitsPerPixel, value);
            std::uint8_t replicated = 0;
            for (int i = 0; i < perByte; ++i) replicated = static_cast<std::uint8_t>((replicated << m_bitsPerPixel) | value);
            // With 4-bit pixels (2 per byte), x1 = 3 and x2 = 8: pixel 3 is written alone, bytes 2
            // and 3 are set for pixels 4 to 7, and pixel 8 is written alone. A value of 0x3 gives
            // the byte 0x33.
            const int wholeEnd = x + ((x2 + 1 - x) / perByte) * perByte;
            if (wholeEnd > x) {
                std::memset(row + x / perByte, replicated, static_cast<std::size_t>((wholeEnd - x) / perByte));
                x = wholeEnd;
            }
            for (; x <= x2; ++x) WritePixel(row, x, m_bitsPerPixel, value);
            break;
        }
        default:
            for (int x = x1; x <= x2; ++x) WritePixel(row, x, m_bitsPerPixel, value);
    }
    return true;
}

// The start and the limit must both lie inside the row; kNoValue never counts as a value to match.
bool CDibData::ScanArgumentsValid(int x, int y, int limit, std::uint32_t value) const {
    if (!m_header || value == kNoValue) return false;
    const int width = m_header->biWidth;
    return x >= 0 && limit >= 0 && x < width && limit < width && y >= 0 && y < m_height;
}

// Returns the first x up to xmax whose pixel differs from value, or xmax + 1 when none does or
// when the arguments are invalid, so the caller cannot tell those two cases apart.
int CDibData::ScanRightWhileEqual(int x, int y, int xmax, std::uint32_t value) const {
    if (!ScanArgumentsValid(x, y, xmax, value)) return xmax + 1;
    if (m_bitsPerPixel == 32) {
        return FindRight32(reinterpret_cast<const std::uint32_t*>(m_rows[y]), x, xmax + 1, value, m_valueMask, true);
    }
    for (; x <= xmax; ++x) {
        if (ReadPixel(m_rows[y], x, m_bitsPerPixel) != value) return x;
    }
    return xmax + 1;
}

// Returns the first x up to xmax whose pixel equals value, or xmax + 1 when none does or when the
// arguments are invalid.
int CDibData::ScanRightWhileNotEqual(int x, int y, int xmax, std::uint32_t value) const {
    if (!ScanArgumentsValid(x, y, xmax, value)) return xmax + 1;
    if (m_bitsPerPixel == 32) {
        return FindRight32(reinterpret_cast<const std::uint32_t*>(m_rows[y]), x, xmax + 1, value, m_valueMask, false);
    }
    for (; x <= xmax; ++x) {
        if (ReadPixel(m_rows[y], x, m_bitsPerPixel) == value) return x;
    }
    return xmax + 1;
}

// Going left, returns the first x down to xmin whose pixel differs from value, or xmin - 1 when
// none does or when the arguments are invalid.
int CDibData::ScanLeftWhileEqual(int x, int y, int xmin, std::uint32_t value) const {
    if (!ScanArgumentsValid(x, y, xmin, value)) return xmin - 1;
    if (m_bitsPerPixel == 32) {
        return FindLeftDiffering32(reinterpret_cast<const std::uint32_t*>(m_rows[y]), x, xmin, value, m_valueMask);
    }
    for (; x >= xmin; --x) {
        if (ReadPixel(m_rows[y], x, m_bitsPerPixel) != value) return x;
    }
    return xmin - 1;
}

}  // namespace kelm::dib
