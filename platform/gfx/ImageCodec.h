#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Types.h"

namespace kelm::gfx {

// A 128-bit class id, laid out as the platform's GUID.
struct Clsid {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};
    friend bool operator==(const Clsid&, const Clsid&) = default;
};

struct ImageCodecInfo {
    Clsid ClassId;
    std::string CodecName;
    std::string FilenameExtension;  // e.g. "*.PNG"
    std::string MimeType;           // e.g. "image/png"
};

// The encoders, in a fixed order: "image/bmp", "image/jpeg", "image/gif", "image/png".
const std::vector<ImageCodecInfo>& GetImageEncoders();

struct EncoderParameters {
    // JPEG quality 0..100; other encoders ignore it.
    std::optional<std::int32_t> quality;
};

// Encodes with the encoder of that class id. PNG keeps every ARGB value exactly;
// GIF quantises to a palette with one transparent index; JPEG drops alpha.
Status SaveImageToBytes(const Image& image, const Clsid& encoder, const EncoderParameters* params,
                        std::vector<std::uint8_t>* out);
// Writes the encoded image through the safe save (platform/io/SafeSave.h): a
// failed save leaves any previous file as it was.
Status SaveImageToFile(const Image& image, const std::string& path, const Clsid& encoder,
                       const EncoderParameters* params);

// Decodes PNG, JPEG, GIF (first frame) or BMP into straight ARGB, straight into
// the bitmap it returns. Refuses, before allocating, an image larger than the
// picture limits (PictureLimits.h) or with more pixels than the decode limit.
// Null on failure, with the reason in *status when given.
std::unique_ptr<Image> LoadImageFromBytes(std::span<const std::uint8_t> bytes, Status* status = nullptr);
// Reads only a regular file, opened without blocking.
std::unique_ptr<Image> LoadImageFromFile(const std::string& path, Status* status = nullptr);

// The decode limit in pixels (width * height); default and at most
// kMaxPicturePixels.
std::uint64_t GetDecodePixelLimit();
void SetDecodePixelLimit(std::uint64_t pixels);

}  // namespace kelm::gfx
