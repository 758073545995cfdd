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

// What a JPEG's decode worked through, for tests and benchmarks: the scans
// whose data it began to decode (none for a JPEG refused before decoding),
// their work and the most the picture may take (see kMaxJpegWorkRatio), and
// the blocks of coefficients the decoder was handed to decode those scans'
// data into, as libjpeg asked for them (a decode in one scan asks for none).
struct JpegDecodeWork {
    int scans = 0;
    std::uint64_t work = 0;
    std::uint64_t bound = 0;
    std::uint64_t blocksBuffered = 0;
};

std::unique_ptr<Bitmap> DecodePng(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status);
std::unique_ptr<Bitmap> DecodeJpeg(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status,
                                   JpegDecodeWork* work = nullptr);
std::unique_ptr<Bitmap> DecodeGif(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status);
std::unique_ptr<Bitmap> DecodeBmp(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status);

Status EncodePng(const Bitmap& image, std::vector<std::uint8_t>* out);
Status EncodeJpeg(const Bitmap& image, int quality, std::vector<std::uint8_t>* out);
Status EncodeGif(const Bitmap& image, std::vector<std::uint8_t>* out);
Status EncodeBmp(const Bitmap& image, std::vector<std::uint8_t>* out);

// The most scans a JPEG may have; one with more is refused before any is
// decoded. libjpeg's own scripts write 6 scans for grey, 10 for colour and
// 18 for four components, and encoders that tune their scripts a few more:
// past 100 no encoder goes, and each scan costs some setting up whatever its
// size, which the work below does not count.
constexpr int kMaxJpegScans = 100;

// What a JPEG's scans may cost. A scan passes over every block of its
// components, however few bytes it holds (a run of empty blocks codes in a
// few), and decodes the coefficients of its band in each: its work is, for
// each of its blocks, kJpegPassWork plus the width of its band (all 64 in a
// sequential scan). An interleaved scan's blocks are whole MCUs, edge blocks
// and all. A JPEG whose scans together would work more than
// kMaxJpegWorkRatio times a decode of its picture in one sequential scan is
// refused: before decoding where its scans can be found ahead, and otherwise
// as soon as the decoder has read the header of the scan that would pass the
// bound, before any of that scan's data.
//
// libjpeg's own progressive scripts work 3.5 (colour 4:4:4) to 4.5 times the
// one-scan decode (grey and CMYK: six passes, most coefficients' bits in
// three); a script of nine narrow bands a component works 5. A pass weighs as
// much as 64 coefficients, so that narrow bands are not nearly free: a pass
// that carries nothing costs a thirtieth to a ninth of what an ordinary
// decode spends on its block. 8 leaves 1.6 times what those encoders write,
// and a JPEG that spends it all on passes that carry nothing takes at most
// about twice an ordinary decode of its picture.
constexpr std::uint64_t kJpegPassWork = 64;
constexpr std::uint64_t kMaxJpegWorkRatio = 8;

// True when width x height is a picture the system takes (PictureLimits.h) and
// within the decode limit.
inline bool WithinLimit(std::uint64_t width, std::uint64_t height, std::uint64_t pixelLimit) {
    return width <= static_cast<std::uint64_t>(kMaxPictureSide) && height <= static_cast<std::uint64_t>(kMaxPictureSide) &&
           IsPictureSizeAllowed(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)) &&
           width * height <= pixelLimit;
}

}  // namespace kelm::gfx::codec
