// Bitmap creation and destruction only, for builds where the graphics
// library has no sources yet. The build drops this file once it has.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "platform/gfx/Bitmap.h"

namespace kelm::gfx {

struct Bitmap::Lock {};

Bitmap::Bitmap(int width, int height, std::unique_ptr<std::uint8_t[]> pixels)
    : m_width(width), m_height(height), m_pixels(std::move(pixels)) {}

Bitmap::~Bitmap() = default;

std::unique_ptr<Bitmap> Bitmap::Create(int width, int height) {
    if (width < 1 || height < 1) {
        return nullptr;
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u;
    if (bytes > std::numeric_limits<std::size_t>::max() / 2) {
        return nullptr;
    }
    std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]());
    if (!pixels) {
        return nullptr;
    }
    return std::unique_ptr<Bitmap>(new (std::nothrow) Bitmap(width, height, std::move(pixels)));
}

}  // namespace kelm::gfx
