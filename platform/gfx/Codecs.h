#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/PictureLimits.h"
#include "platform/gfx/Types.h"

// The decoders and encoders behind ImageCodec.h. Decoders check the image's
// pixel count against the limit before allocating and return null with the
// reason in *status; they never read past the bytes given.
namespace kelm::gfx::codec {

std::unique_ptr<Bitmap> DecodePng(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status);
std::unique_ptr<Bitmap> DecodeJpeg(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status);
std::unique_ptr<Bitmap> DecodeGif(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status);
std::unique_ptr<Bitmap> DecodeBmp(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status);

Status EncodePng(const Bitmap& image, std::vector<std::uint8_t>* out);
Status EncodeJpeg(const Bitmap& image, int quality, std::vector<std::uint8_t>* out);
Status EncodeGif(const Bitmap& image, std::vector<std::uint8_t>* out);
Status EncodeBmp(const Bitmap& image, std::vector<std::uint8_t>* out);

// True when width x height is a picture the system takes (PictureLimits.h) and
// within the decode limit.
inline bool WithinLimit(std::uint64_t width, std::uint64_t height, std::uint64_t pixelLimit) {
    return width <= static_cast<std::uint64_t>(kMaxPictureSide) && height <= static_cast<std::uint64_t>(kMaxPictureSide) &&
           IsPictureSizeAllowed(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)) &&
           width * height <= pixelLimit;
}

}  // namespace kelm::gfx::codec
