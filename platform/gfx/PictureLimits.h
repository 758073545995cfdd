#pragma once

#include <cstdint>

namespace kelm::gfx {

// The largest picture the system makes from outside input or on request: a
// canvas, a decoded image, an exported region, a canvas size a pen-track file
// stores. Anything larger is refused before a byte is allocated. A side may be
// as long as Cairo's image surfaces, which every drawing passes through, take
// (32767 pixels), so a long scroll fits; 256 Mpixel (16384 x 16384) is 1 GiB a
// layer.
constexpr std::int64_t kMaxPictureSide = 32767;
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{256} * 1024 * 1024;

// True when both sides are positive and within the limits above.
constexpr bool IsPictureSizeAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxPicturePixels;
}

}  // namespace kelm::gfx
