#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The part of GDI that device-independent bitmaps need: bitmap objects (DIB
// sections and device-dependent bitmaps), their descriptions, and reading and
// writing their pixels in any DIB layout of 1 to 32 bits per pixel.
namespace kelm::dib {

struct BITMAPINFOHEADER {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;  // negative: rows stored top-down
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    std::uint8_t rgbBlue = 0;
    std::uint8_t rgbGreen = 0;
    std::uint8_t rgbRed = 0;
    std::uint8_t rgbReserved = 0;
};
static_assert(sizeof(RGBQUAD) == 4);

// A header followed by its colour masks (BI_BITFIELDS) or its colour table;
// whoever passes one provides room for what its header announces.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAP {
    std::int32_t bmType = 0;
    std::int32_t bmWidth = 0;
    std::int32_t bmHeight = 0;
    std::int32_t bmWidthBytes = 0;
    std::uint16_t bmPlanes = 0;
    std::uint16_t bmBitsPixel = 0;
    void* bmBits = nullptr;
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    std::uint32_t dsBitfields[3] = {0, 0, 0};
    void* dshSection = nullptr;
    std::uint32_t dsOffset = 0;
};

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr unsigned DIB_RGB_COLORS = 0;

// Last-error values, numbered as the platform numbers them.
constexpr std::uint32_t ERROR_SUCCESS = 0;
constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr std::uint32_t ERROR_BAD_DRIVER_LEVEL = 119;
constexpr std::uint32_t ERROR_ALREADY_INITIALIZED = 1247;

// Per thread, as the platform keeps it.
std::uint32_t GetLastError();
void SetLastError(std::uint32_t error);

// Largest pixel block any DIB here may have; bigger headers are refused before
// anything is allocated.
constexpr std::uint64_t kMaxDibImageBytes = std::uint64_t{1} << 32;

// Bytes of one row of width pixels at the given depth, padded to 4 bytes;
// 0 when it does not fit in 32 bits.
std::uint64_t DibRowBytes(std::int64_t width, unsigned bitsPerPixel);

// A bitmap object: a DIB section (its pixels kept in the layout its header
// describes) or a device-dependent bitmap (1, 16, 24 or 32 bits; pixels kept
// top-down, 16-bit as 5-5-5 and 32-bit as 0x00RRGGBB, monochrome as black and
// white).
class GdiBitmap {
public:
    GdiBitmap(const GdiBitmap&) = delete;
    GdiBitmap& operator=(const GdiBitmap&) = delete;

    bool IsDibSection() const { return m_isDibSection; }
    int Width() const { return m_header.biWidth; }
    int Height() const { return m_header.biHeight < 0 ? -m_header.biHeight : m_header.biHeight; }
    unsigned BitCount() const { return m_header.biBitCount; }
    // The stored bytes, in the storage row order.
    std::uint8_t* Bits() { return m_bits.get(); }
    const std::uint8_t* Bits() const { return m_bits.get(); }
    std::uint64_t RowBytes() const { return m_rowBytes; }
    // Row y of the picture, row 0 at the top.
    std::uint8_t* TopRow(int y);
    const std::uint8_t* TopRow(int y) const;

    // The pieces GetDIBits and friends work from.
    const BITMAPINFOHEADER& Header() const { return m_header; }
    const std::uint32_t* Masks() const { return m_masks; }
    const std::vector<RGBQUAD>& Colors() const { return m_colors; }

private:
    friend std::unique_ptr<GdiBitmap> CreateDIBSection(const BITMAPINFO* info, unsigned usage);
    friend std::unique_ptr<GdiBitmap> CreateBitmap(int width, int height, unsigned planes, unsigned bitCount);
    GdiBitmap() = default;

    bool m_isDibSection = false;
    BITMAPINFOHEADER m_header;
    std::uint32_t m_masks[3] = {0, 0, 0};
    std::vector<RGBQUAD> m_colors;
    std::uint64_t m_rowBytes = 0;
    std::unique_ptr<std::uint8_t[]> m_bits;
};

// A DIB section of the header's layout (BI_RGB at any depth, BI_BITFIELDS at 16
// and 32 bits; run-length compression is refused), pixels 0. The masks or the
// colour table follow the header in info. Null with the last error set when
// the header is invalid or memory is refused.
std::unique_ptr<GdiBitmap> CreateDIBSection(const BITMAPINFO* info, unsigned usage);

// A device-dependent bitmap, pixels 0. Null for other depths, planes other
// than 1, or sizes that cannot be made.
std::unique_ptr<GdiBitmap> CreateBitmap(int width, int height, unsigned planes, unsigned bitCount);

// Writes the object's description into out: a DIBSECTION for a DIB section
// when size allows, else a BITMAP. Returns the bytes written, 0 for a null
// bitmap or output or a size below sizeof(BITMAP).
int GetObjectW(const GdiBitmap* bitmap, int size, void* out);

// The colour table of a DIB section of 8 bits or fewer; returns the entries copied.
unsigned GetDIBColorTable(const GdiBitmap* bitmap, unsigned start, unsigned count, RGBQUAD* colors);

// Reads scanLines rows, from scan line startScan (counted in the requested
// layout's storage order), in the layout that info describes (BI_RGB or
// BI_BITFIELDS, 1 to 32 bits, either row order). Without bits it only
// completes the header's image size. Returns the rows read, 0 on failure.
int GetDIBits(const GdiBitmap* bitmap, unsigned startScan, unsigned scanLines, void* bits, BITMAPINFO* info,
              unsigned usage);

// Writes rows given in the layout that info describes into the bitmap.
int SetDIBits(GdiBitmap* bitmap, unsigned startScan, unsigned scanLines, const void* bits, const BITMAPINFO* info,
              unsigned usage);

}  // namespace kelm::dib
