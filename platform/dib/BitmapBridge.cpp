/*
 * Converts pictures between the graphics layer's straight-alpha bitmaps and 32-bit GDI bitmaps.
 * CreateDibFromBitmap builds a top-down DIB section and blends each pixel over an opaque
 * background, so the GDI side sees only opaque colour. CopyDibToBitmap brings the picture back,
 * reading rows straight from a matching 32-bit section or through GetDIBits into a temporary
 * buffer, and sets every copied pixel opaque.
 */
#include "platform/dib/BitmapBridge.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gfx/Compositor.h"

namespace kelm::dib {

namespace {

BITMAPINFO TopDown32(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row 0 is the top row, as in the graphics
    // bitmap.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace

std::unique_ptr<GdiBitmap> CreateDibFromBitmap(const gfx::Bitmap& bitmap, gfx::ARGB background) {
    const int width = bitmap.GetWidth(), height = bitmap.GetHeight();
    const BITMAPINFO info = TopDown32(width, height);
    auto section = CreateDIBSection(&info, DIB_RGB_COLORS);
    if (!section) return nullptr;
    // Forcing the alpha byte makes any background opaque: 0x00FFFFFF blends as 0xFFFFFFFF.
    const gfx::ARGB opaque = background | 0xFF000000u;
    for (int y = 0; y < height; ++y) {
        const gfx::ARGB* in = bitmap.Row(y);
        auto* out = reinterpret_cast<gfx::ARGB*>(section->TopRow(y));
        for (int x = 0; x < width; ++x) out[x] = gfx::BlendOver(opaque, in[x]);
    }
    return section;
}

bool CopyDibToBitmap(const GdiBitmap& source, gfx::Bitmap& target) {
    // Only the area both bitmaps share is copied; the rest of the target is untouched.
    const int width = std::min(source.Width(), target.GetWidth());
    const int height = std::min(source.Height(), target.GetHeight());
    BITMAPINFO info = TopDown32(source.Width(), source.Height());
    // A 32-bit section with masks in this layout already holds pixels in gfx::ARGB order, so its
    // rows can be read in place.
    const bool direct = source.IsDibSection() && source.BitCount() == 32 && source.Masks()[0] == 0xFF0000 &&
                        source.Masks()[1] == 0xFF00 && source.Masks()[2] == 0xFF;
    std::vector<std::uint8_t> converted;
    if (!direct) {
        // Rows of 32-bit pixels need no padding, so each row of the buffer is width * 4 bytes.
        converted.resize(static_cast<std::size_t>(source.Width()) * 4 * static_cast<std::size_t>(source.Height()));
        if (GetDIBits(&source, 0, static_cast<unsigned>(source.Height()), converted.data(), &info, DIB_RGB_COLORS) !=
            source.Height()) {
            return false;
        }
    }
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const gfx::ARGB*>(
            direct ? source.TopRow(y) : converted.data() + static_cast<std::size_t>(y) * source.Width() * 4);
        gfx::ARGB* out = target.Row(y);
        // Whatever the fourth byte held, the target pixel becomes opaque.
        for (int x = 0; x < width; ++x) out[x] = in[x] | 0xFF000000u;
    }
    return true;
}

}  // namespace kelm::dib
