#include <png.h>

#include <cstring>

#include "platform/gfx/Codecs.h"

namespace kelm::gfx::codec {

std::unique_ptr<Bitmap> DecodePng(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        *status = Status::GenericError;
        return nullptr;
    }
    if (!WithinLimit(image.width, image.height, pixelLimit)) {
        png_image_free(&image);
        *status = Status::ValueOverflow;
        return nullptr;
    }
    // Straight-alpha B, G, R, A bytes: our own pixel layout.
    image.format = PNG_FORMAT_BGRA;
    auto bitmap = Bitmap::Create(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!bitmap) {
        png_image_free(&image);
        *status = Status::OutOfMemory;
        return nullptr;
    }
    if (!png_image_finish_read(&image, nullptr, bitmap->Scan0(), bitmap->Stride(), nullptr)) {
        png_image_free(&image);
        *status = Status::GenericError;
        return nullptr;
    }
    *status = Status::Ok;
    return bitmap;
}

Status EncodePng(const Bitmap& bitmap, std::vector<std::uint8_t>* out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.GetWidth());
    image.height = static_cast<png_uint_32>(bitmap.GetHeight());
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, bitmap.Scan0(), bitmap.Stride(), nullptr)) {
        png_image_free(&image);
        return Status::GenericError;
    }
    out->resize(size);
    if (!png_image_write_to_memory(&image, out->data(), &size, 0, bitmap.Scan0(), bitmap.Stride(), nullptr)) {
        png_image_free(&image);
        out->clear();
        return Status::GenericError;
    }
    out->resize(size);
    return Status::Ok;
}

}  // namespace kelm::gfx::codec
