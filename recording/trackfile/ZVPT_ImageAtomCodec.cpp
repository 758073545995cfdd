// The image atom's codec glue, apart from the atom itself so that reading and
// writing atoms does not pull in the image codecs.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gfx/ImageCodec.h"
#include "recording/trackfile/ZVPT_ImageAtom.h"
#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {

gfx::Status ZVPT_ImageAtom::EncodeImage(const gfx::Image* image) {
    if (image == nullptr) return gfx::Status::InvalidParameter;
    const gfx::ImageCodecInfo* jpeg = nullptr;
    // There is no break, so the last encoder reporting image/jpeg is the one used.
    for (const gfx::ImageCodecInfo& codec : gfx::GetImageEncoders()) {
        if (codec.MimeType == "image/jpeg") jpeg = &codec;
    }
    if (jpeg == nullptr) return gfx::Status::UnknownImageFormat;
    gfx::EncoderParameters parameters;
    parameters.quality = kJpegQuality;
    std::vector<std::uint8_t> bytes;
    // Quality 50 reaches the encoder through the parameter block; a failed encode returns its
    // status and leaves the bytes untouched.
    gfx::Status status = gfx::SaveImageToBytes(*image, jpeg->ClassId, &parameters, &bytes);
    if (status != gfx::Status::Ok) return status;
    const int stored = SetData(bytes.data(), bytes.size());
    // An encoding above GetMaxImageBytes maps to ValueOverflow. Any other SetData failure is
    // reported as OutOfMemory, and the old bytes stay.
    if (stored == ZVPT_ERROR_OUT_OF_RANGE) return gfx::Status::ValueOverflow;
    if (stored != 0) return gfx::Status::OutOfMemory;
    return gfx::Status::Ok;
}

std::unique_ptr<gfx::Image> ZVPT_ImageAtom::DecodeImage(gfx::Status* status) const {
    // Empty bytes are refused before the loader is called.
    if (m_data.GetDataSize() == 0) {
        if (status != nullptr) *status = gfx::Status::InvalidParameter;
        return nullptr;
    }
    gfx::Status decoded = gfx::Status::Ok;
    std::unique_ptr<gfx::Image> image = gfx::LoadImageFromBytes(
        std::span<const std::uint8_t>(m_data.GetData(), static_cast<std::size_t>(m_data.GetDataSize())), &decoded);
    // A loader that returns no image yet reports Ok is taken as an unrecognized format, so a null
    // result never comes with Ok.
    if (image == nullptr && decoded == gfx::Status::Ok) decoded = gfx::Status::UnknownImageFormat;
    if (status != nullptr) *status = image != nullptr ? gfx::Status::Ok : decoded;
    return image;
}

}  // namespace kelm
