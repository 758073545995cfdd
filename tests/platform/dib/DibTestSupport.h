#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dib/Gdi.h"

namespace kelm::dib::testing {

// A header with room for masks or a 256-entry colour table after it.
struct InfoBlock {
    BITMAPINFOHEADER header;
    std::uint32_t after[256] = {};
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

inline InfoBlock MakeInfo(int width, int height, unsigned bits, std::uint32_t compression = BI_RGB) {
    InfoBlock block;
    block.header.biSize = sizeof(BITMAPINFOHEADER);
    block.header.biWidth = width;
    block.header.biHeight = height;
    block.header.biPlanes = 1;
    block.header.biBitCount = static_cast<std::uint16_t>(bits);
    block.header.biCompression = compression;
    return block;
}

// A grey ramp as the colour table of a palette depth.
inline void GreyTable(InfoBlock& block) {
    const unsigned n = 1u << block.header.biBitCount;
    for (unsigned i = 0; i < n; ++i) {
        const std::uint32_t v = n == 1 ? 0 : i * 255 / (n - 1);
        block.after[i] = v | (v << 8) | (v << 16);
    }
}

// Writes a pixel value into a stored row, leftmost pixel in the high bits.
inline void PackPixel(std::uint8_t* row, int x, unsigned bits, std::uint32_t v) {
    if (bits < 8) {
        const int perByte = 8 / bits;
        const int shift = 8 - bits * (x % perByte + 1);
        row[x / perByte] = static_cast<std::uint8_t>((row[x / perByte] & ~(((1u << bits) - 1) << shift)) | (v << shift));
        return;
    }
    for (unsigned b = 0; b < bits / 8; ++b) row[x * (bits / 8) + b] = static_cast<std::uint8_t>(v >> (8 * b));
}

// A 32-bit top-down section whose pixels are the given 0x00RRGGBB colours, opaque.
inline std::unique_ptr<GdiBitmap> Section32(int width, int height, const std::vector<std::uint32_t>& rgb) {
    InfoBlock block = MakeInfo(width, -height, 32);
    auto section = CreateDIBSection(block.Info(), DIB_RGB_COLORS);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(section->TopRow(y));
        for (int x = 0; x < width; ++x) row[x] = rgb[static_cast<std::size_t>(y) * width + x] | 0xFF000000u;
    }
    return section;
}

}  // namespace kelm::dib::testing
