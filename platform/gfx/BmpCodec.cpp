/*
 * Decodes BMP files with the 12-byte core header or an info header of 40 bytes or more,
 * uncompressed or with bit masks, into a Bitmap, and encodes a Bitmap as a 32-bit masked BMP.
 * Decoding reads the header, checks the pixel limit, settles masks and palette, confirms the pixel
 * rows lie inside the bytes, and only then allocates and converts row by row. *status starts as
 * GenericError, is set to a narrower reason on some failures, and becomes Ok only at the end.
 */
#include <algorithm>
#include <cstring>

#include "platform/gfx/Codecs.h"

namespace kelm::gfx::codec {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

std::uint32_t Read16(const std::uint8_t* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }
std::uint32_t Read32(const std::uint8_t* p) { return Read16(p) | (Read16(p + 2) << 16); }

// A channel from a bit mask: the masked bits scaled to 0..255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    // shift is the mask's lowest set bit and max the mask shifted down; Get scales that range to
    // 0..255 with rounding. Example: mask 0x7C00 gives shift 10 and max 31, so a field of 16
    // becomes (16 * 255 + 15) / 31 = 132 and 31 becomes 255. A zero mask reads 0.
    explicit Channel(std::uint32_t m = 0) : mask(m) {
        if (!mask) return;
        while (!((mask >> shift) & 1)) ++shift;
        max = mask >> shift;
    }
    std::uint8_t Get(std::uint32_t v) const {
        if (!mask) return 0;
        return static_cast<std::uint8_t>((std::uint64_t((v & mask) >> shift) * 255 + max / 2) / max);
    }
};

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

std::unique_ptr<Bitmap> DecodeBmp(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status) {
    *status = Status::GenericError;
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    // 26 bytes cover the 14-byte file header and the smallest info header.
    if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return nullptr;
    const std::uint64_t pixelOffset = Read32(data + 10);
    const std::uint32_t headerSize = Read32(data + 14);
    if (headerSize < 12 || 14 + std::uint64_t{headerSize} > size) return nullptr;
    const std::uint8_t* h = data + 14;

    std::int64_t width = 0, height = 0;
    std::uint32_t bpp = 0, compression = kBiRgb, paletteCount = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    std::size_t paletteEntrySize = 4;
    if (headerSize == 12) {  // the old core header
        width = Read16(h + 4);
        // The core header holds a 16-bit unsigned width and a 16-bit signed height; a negative
        // height means rows stored top-down.
        height = static_cast<std::int16_t>(Read16(h + 6));
        bpp = Read16(h + 10);
        paletteEntrySize = 3;
    } else {
        if (headerSize < 40) return nullptr;
        width = static_cast<std::int32_t>(Read32(h + 4));
        height = static_cast<std::int32_t>(Read32(h + 8));
        bpp = Read16(h + 14);
        compression = Read32(h + 16);
        paletteCount = Read32(h + 32);
    }
    const bool topDown = height < 0;
    // height is 64-bit, so negating even the smallest 32-bit value cannot overflow.
    height = topDown ? -height : height;
    if (width <= 0 || height <= 0) return nullptr;
    if (!WithinLimit(std::uint64_t(width), std::uint64_t(height), pixelLimit)) {
        *status = Status::ValueOverflow;
        return nullptr;
    }

    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
        if (bpp != 16 && bpp != 32) return nullptr;
        const int count = compression == kBiAlphaBitfields ? 4 : 3;
        // The masks follow a 40-byte header, or lie inside a larger one.
        if (14 + 40 + std::uint64_t(count) * 4 > size) return nullptr;
        for (int i = 0; i < count; ++i) masks[i] = Read32(h + 40 + 4 * i);
        if (headerSize >= 56) masks[3] = Read32(h + 52);
    } else if (compression == kBiRgb) {
        if (bpp == 16) {
            // Uncompressed 16bpp takes 5 bits a channel and 32bpp 8; neither sets an alpha mask,
            // so those pixels decode opaque.
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        } else if (bpp == 32) {
            masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
        }
    } else {
        *status = Status::NotImplemented;  // run-length and embedded formats
        return nullptr;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;

    // The palette of indexed images lies between the header and the pixels.
    std::vector<ARGB> palette;
    if (bpp <= 8) {
        const std::uint32_t maxEntries = 1u << bpp;
        // A count of 0, or one above what bpp can index, means the full table. Example: 8bpp with
        // count 0 wants 256 entries; if pixelOffset leaves room for only 16 between header and
        // pixels, 16 are read and the rest filled black.
        const std::uint32_t entries = (paletteCount == 0 || paletteCount > maxEntries) ? maxEntries : paletteCount;
        const std::uint64_t paletteStart = 14 + std::uint64_t{headerSize};
        const std::uint64_t available = pixelOffset > paletteStart ? (pixelOffset - paletteStart) / paletteEntrySize : 0;
        const std::uint64_t usable = std::min<std::uint64_t>(entries, available);
        if (paletteStart + usable * paletteEntrySize > size) return nullptr;
        for (std::uint64_t i = 0; i < usable; ++i) {
            const std::uint8_t* e = data + paletteStart + i * paletteEntrySize;
            palette.push_back(MakeARGB(255, e[2], e[1], e[0]));
        }
        palette.resize(maxEntries, 0xFF000000);  // indices beyond the palette read black
    }

    // Rows are padded to 4 bytes: 5 pixels at 24bpp take 120 bits, rounded up to 128, a 16-byte
    // stride.
    const std::uint64_t stride = ((std::uint64_t(width) * bpp + 31) / 32) * 4;
    // pixelOffset is tested first so that size - pixelOffset cannot wrap.
    if (pixelOffset > size || stride * std::uint64_t(height) > size - pixelOffset) {
        *status = Status::GenericError;  // truncated
        return nullptr;
    }
    auto bitmap = Bitmap::Create(static_cast<int>(width), static_cast<int>(height));
    if (!bitmap) {
        *status = Status::OutOfMemory;
        return nullptr;
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    for (std::int64_t row = 0; row < height; ++row) {
        const std::uint8_t* in = data + pixelOffset + std::uint64_t(row) * stride;
        // Without a negative height the first stored row is the bottom of the picture.
        const int y = static_cast<int>(topDown ? row : height - 1 - row);
        ARGB* out = bitmap->Row(y);
        for (std::int64_t x = 0; x < width; ++x) {
            ARGB value = 0;
            switch (bpp) {
                // 1bpp takes the most significant bit first and 4bpp the high nibble first; the
                // resized palette covers every index either can produce.
                case 1: value = palette[(in[x / 8] >> (7 - x % 8)) & 1]; break;
                case 4: value = palette[(in[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; break;
                case 8: value = palette[in[x]]; break;
                case 24: value = MakeARGB(255, in[3 * x + 2], in[3 * x + 1], in[3 * x]); break;
                case 16:
                case 32: {
                    const std::uint32_t v = bpp == 16 ? Read16(in + 2 * x) : Read32(in + 4 * x);
                    const std::uint8_t a = alpha.mask ? alpha.Get(v) : 255;
                    value = MakeARGB(a, red.Get(v), green.Get(v), blue.Get(v));
                    break;
                }
            }
            out[x] = value;
        }
    }
    *status = Status::Ok;
    return bitmap;
}

Status EncodeBmp(const Bitmap& image, std::vector<std::uint8_t>* out) {
    // 32 bits per pixel with an alpha mask in a 108-byte header, top-down rows, so alpha survives.
    const std::uint64_t pixelBytes = std::uint64_t(image.GetWidth()) * 4 * std::uint64_t(image.GetHeight());
    constexpr std::uint32_t kHeader = 108;
    // The file size field is 32 bits, so pixels plus both headers must fit in it.
    if (pixelBytes + 14 + kHeader > 0xFFFFFFFFu) return Status::ValueOverflow;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(pixelBytes) + 14 + kHeader);
    bytes.push_back('B');
    bytes.push_back('M');
    Put32(bytes, static_cast<std::uint32_t>(14 + kHeader + pixelBytes));
    Put32(bytes, 0);
    Put32(bytes, 14 + kHeader);
    Put32(bytes, kHeader);
    Put32(bytes, static_cast<std::uint32_t>(image.GetWidth()));
    // A negative height marks top-down rows, so each Bitmap row is written in memory order.
    Put32(bytes, static_cast<std::uint32_t>(-image.GetHeight()));
    Put16(bytes, 1);
    Put16(bytes, 32);
    Put32(bytes, kBiBitfields);
    Put32(bytes, static_cast<std::uint32_t>(pixelBytes));
    Put32(bytes, 2835);  // 72 dpi
    Put32(bytes, 2835);
    Put32(bytes, 0);
    Put32(bytes, 0);
    // Masks for red, green, blue and alpha matching the Bitmap's B, G, R, A bytes read as a
    // little-endian 32-bit value; DecodeBmp reads the alpha mask back from offset 52 since this
    // header is 108 bytes.
    Put32(bytes, 0x00FF0000);
    Put32(bytes, 0x0000FF00);
    Put32(bytes, 0x000000FF);
    Put32(bytes, 0xFF000000);
    Put32(bytes, 0x73524742);  // 'sRGB'
    bytes.resize(14 + kHeader, 0);  // endpoints and gamma unused
    for (int y = 0; y < image.GetHeight(); ++y) {
        const auto* row = reinterpret_cast<const std::uint8_t*>(image.Row(y));
        bytes.insert(bytes.end(), row, row + std::size_t(image.GetWidth()) * 4);
    }
    *out = std::move(bytes);
    return Status::Ok;
}

}  // namespace kelm::gfx::codec
