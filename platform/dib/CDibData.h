#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/dib/Gdi.h"

namespace kelm::dib {

// A device-independent copy of a GDI bitmap in one block (header, masks,
// colour table, rows padded to 4 bytes), read and written pixel by pixel for
// the flood fill. Row 0 is always the top row.
//
// Pixel values are the DIB's own encoding. In 32-bit DIBs only the colour
// bits count: reads give the colour bits, writes set the other bits (the
// fourth byte of BI_RGB) to ones, so an opaque pixel and a written one compare
// equal and no colour reads as kNoValue.
class CDibData {
public:
    static constexpr std::uint32_t kNoValue = 0xFFFFFFFFu;

    // The layout arithmetic of one header; valid is false when a size does
    // not fit (every product is checked before anything is allocated).
    struct Layout {
        bool valid = false;
        unsigned bitsPerPixel = 0;
        std::uint64_t rowBytes = 0;
        std::uint64_t imageBytes = 0;
        std::uint64_t maskBytes = 0;
        std::uint64_t colorCount = 0;  // colour-table entries in use
        std::uint64_t bitsOffset = 0;  // from the start of the block
        std::uint64_t totalBytes = 0;  // the block's size
    };

    CDibData() = default;
    CDibData(const CDibData&) = delete;
    CDibData& operator=(const CDibData&) = delete;
    virtual ~CDibData();

    static Layout ComputeLayout(const BITMAPINFOHEADER& header);
    // Where the pixel rows start in a block that begins with the header.
    static std::uint8_t* BitsPointer(BITMAPINFOHEADER* header);

    bool CreateFromBitmap(const GdiBitmap* bitmap);
    // Works on a DIB section's own pixels instead of a copy: what is written
    // lands in the section at once, and writing back to it is then free. The
    // flood fill, whose results are the same either way, saves two copies of
    // the picture with it. Fails as CreateFromBitmap does, and for a
    // device-dependent bitmap.
    bool AttachToSection(GdiBitmap* section);
    bool WriteToBitmap(GdiBitmap* bitmap) const;
    void Release();

    bool IsAttached() const { return m_header != nullptr; }
    int GetWidth() const { return m_header ? m_header->biWidth : 0; }
    int GetHeight() const { return m_height; }
    unsigned GetBitsPerPixel() const { return m_bitsPerPixel; }
    // For fast paths over whole rows: row y (0 at the top, within the DIB) and
    // the bits of a value that count.
    std::uint8_t* RowBits(int y) const { return m_rows[y]; }
    std::uint32_t ValueMask() const { return m_valueMask; }

    // colour is 0x00BBGGRR; kNoValue stays kNoValue.
    std::uint32_t ColorToPixel(std::uint32_t colour) const;
    std::uint32_t GetPixel(int x, int y) const;
    bool SetPixel(int x, int y, std::uint32_t value);
    bool FillSpan(int x1, int x2, int y, std::uint32_t value);
    // Scans along row y; the limit is inclusive. Out of range or kNoValue
    // give the "not found" answer (xmax + 1, xmin - 1) at once.
    int ScanRightWhileEqual(int x, int y, int xmax, std::uint32_t value) const;
    int ScanRightWhileNotEqual(int x, int y, int xmax, std::uint32_t value) const;
    int ScanLeftWhileEqual(int x, int y, int xmin, std::uint32_t value) const;

private:
    // The block starts with the header; the rows follow in it, or lie in the
    // section's own pixels.
    bool Attach(std::unique_ptr<std::uint8_t[]> block, std::uint64_t size, GdiBitmap* section);
    bool ScanArgumentsValid(int x, int y, int limit, std::uint32_t value) const;

    std::unique_ptr<std::uint8_t[]> m_block;
    GdiBitmap* m_section = nullptr;  // whose pixels are worked on in place, if any
    std::uint64_t m_blockSize = 0;
    BITMAPINFOHEADER* m_header = nullptr;
    std::uint8_t* m_bits = nullptr;
    std::unique_ptr<std::uint8_t*[]> m_rows;
    RGBQUAD* m_colorTable = nullptr;
    std::uint16_t m_bitsPerPixel = 0;
    std::uint32_t m_colorCount = 0;
    std::uint32_t m_masks[3] = {0, 0, 0};
    std::int16_t m_positions[3] = {0, 0, 0};
    std::int16_t m_losses[3] = {0, 0, 0};
    int m_height = 0;
    std::uint32_t m_valueMask = 0xFFFFFFFFu;  // the bits a value holds: the colour bits at 32 bits
};

}  // namespace kelm::dib
