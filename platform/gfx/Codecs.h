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
// scansDecoded, when given, receives the scans the decoder worked through:
// none for a JPEG refused before decoding.
std::unique_ptr<Bitmap> DecodeJpeg(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status,
                                   int* scansDecoded = nullptr);
std::unique_ptr<Bitmap> DecodeGif(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status);
std::unique_ptr<Bitmap> DecodeBmp(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status);

Status EncodePng(const Bitmap& image, std::vector<std::uint8_t>* out);
Status EncodeJpeg(const Bitmap& image, int quality, std::vector<std::uint8_t>* out);
Status EncodeGif(const Bitmap& image, std::vector<std::uint8_t>* out);
Status EncodeBmp(const Bitmap& image, std::vector<std::uint8_t>* out);

// The most scans a JPEG may have; one with more is refused before any is
// decoded. Every scan is a pass over each block of its components, however
// few bytes it holds (a run of empty blocks codes in a few), and a
// progressive JPEG may repeat one any number of times. libjpeg's own scripts
// write 6 scans for grey, 10 for colour and 18 for four components; encoders
// that tune their scripts write a few more. 100 leaves five times the most of
// those, while 100 passes that carry nothing cost less than the decode of the
// picture itself (each costs about a 150th of it).
constexpr int kMaxJpegScans = 100;

// True when width x height is a picture the system takes (PictureLimits.h) and
// within the decode limit.
inline bool WithinLimit(std::uint64_t width, std::uint64_t height, std::uint64_t pixelLimit) {
    return width <= static_cast<std::uint64_t>(kMaxPictureSide) && height <= static_cast<std::uint64_t>(kMaxPictureSide) &&
           IsPictureSizeAllowed(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)) &&
           width * height <= pixelLimit;
}

}  // namespace kelm::gfx::codec
