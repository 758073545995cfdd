/*
 * Encodes images by encoder class id and decodes them by their leading signature bytes. Saving
 * runs through SaveImageToBytes, which picks a codec from the Clsid; SaveImageToFile adds a file
 * write on top of it. Loading from a file reads the whole regular file, capped at 512 MiB, then
 * hands the bytes to LoadImageFromBytes. The decode pixel limit is one atomic value shared by all
 * threads, and each load reads it once and passes it to the decoder.
 */
#include "platform/gfx/ImageCodec.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/io/RegularFile.h"
#include "platform/io/SafeSave.h"
#include "platform/gfx/Codecs.h"
#include "platform/gfx/PictureLimits.h"

namespace kelm::gfx {

namespace {

std::atomic<std::uint64_t> g_decodePixelLimit{kMaxPicturePixels};

// Files larger than this are refused before reading.
constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t{512} * 1024 * 1024;

// Our own class ids: one per encoder, told apart by the last byte.
constexpr Clsid MakeClsid(std::uint8_t last) {
    return Clsid{0x6B656C6Du, 0x6766, 0x7800, {0x8A, 0x41, 0x4B, 0x45, 0x4C, 0x4D, 0x00, last}};
}
constexpr Clsid kBmpEncoder = MakeClsid(1);
constexpr Clsid kJpegEncoder = MakeClsid(2);
constexpr Clsid kGifEncoder = MakeClsid(3);
constexpr Clsid kPngEncoder = MakeClsid(4);

// Input shorter than the signature never matches, so an empty span falls through every check to
// UnknownImageFormat.
bool StartsWith(std::span<const std::uint8_t> bytes, const char* magic, std::size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
}

}  // namespace

const std::vector<ImageCodecInfo>& GetImageEncoders() {
    static const std::vector<ImageCodecInfo> encoders = {
        {kBmpEncoder, "BMP", "*.BMP;*.DIB;*.RLE", "image/bmp"},
        {kJpegEncoder, "JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF", "image/jpeg"},
        {kGifEncoder, "GIF", "*.GIF", "image/gif"},
        {kPngEncoder, "PNG", "*.PNG", "image/png"},
    };
    return encoders;
}

Status SaveImageToBytes(const Image& image, const Clsid& encoder, const EncoderParameters* params,
                        std::vector<std::uint8_t>* out) {
    // A null output is refused before any encoding work is done.
    if (!out) return Status::InvalidParameter;
    std::vector<std::uint8_t> bytes;
    Status status = Status::Ok;
    if (encoder == kPngEncoder) {
        status = codec::EncodePng(image, &bytes);
    } else if (encoder == kJpegEncoder) {
        // With no params, or no quality set, JPEG uses 75; a given value is passed on unchanged.
        const int quality = params && params->quality ? *params->quality : 75;
        status = codec::EncodeJpeg(image, quality, &bytes);
    } else if (encoder == kGifEncoder) {
        status = codec::EncodeGif(image, &bytes);
    } else if (encoder == kBmpEncoder) {
        status = codec::EncodeBmp(image, &bytes);
    } else {
        return Status::InvalidParameter;
    }
    // Encoding goes into a local buffer, so *out keeps its old contents on any failure.
    if (status == Status::Ok) *out = std::move(bytes);
    return status;
}

Status SaveImageToFile(const Image& image, const std::string& path, const Clsid& encoder,
                       const EncoderParameters* params) {
    std::vector<std::uint8_t> bytes;
    const Status status = SaveImageToBytes(image, encoder, params, &bytes);
    // The image is fully encoded before the file is touched, so an encoding failure never writes
    // anything.
    if (status != Status::Ok) return status;
    return io::SaveFileBytes(path, bytes) == io::SaveStatus::Ok ? Status::Ok : Status::Win32Error;
}

std::unique_ptr<Image> LoadImageFromBytes(std::span<const std::uint8_t> bytes, Status* status) {
    Status local = Status::Ok;
    // Pointing at a local when no status is given lets every path below write *result
    // unconditionally.
    Status* result = status ? status : &local;
    // Read once, so a concurrent SetDecodePixelLimit cannot change the limit partway through a
    // decode.
    const std::uint64_t limit = GetDecodePixelLimit();
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return codec::DecodePng(bytes, limit, result);
    if (StartsWith(bytes, "\xFF\xD8\xFF", 3)) return codec::DecodeJpeg(bytes, limit, result);
    if (StartsWith(bytes, "GIF87a", 6) || StartsWith(bytes, "GIF89a", 6)) return codec::DecodeGif(bytes, limit, result);
    if (StartsWith(bytes, "BM", 2)) return codec::DecodeBmp(bytes, limit, result);
    *result = Status::UnknownImageFormat;
    return nullptr;
}

std::unique_ptr<Image> LoadImageFromFile(const std::string& path, Status* status) {
    Status local = Status::Ok;
    Status* result = status ? status : &local;
    std::vector<std::uint8_t> bytes;
    int error = 0;
    switch (io::ReadRegularFile(path, kMaxImageFileBytes, &bytes, nullptr, &error)) {
        case io::ReadStatus::Ok: return LoadImageFromBytes(bytes, result);
        case io::ReadStatus::OpenFailed:
            *result = error == ENOENT || error == ENOTDIR ? Status::FileNotFound : Status::Win32Error;
            break;
        // A file over kMaxImageFileBytes is reported as ValueOverflow, without its contents being
        // read.
        case io::ReadStatus::TooLarge: *result = Status::ValueOverflow; break;
        default: *result = Status::Win32Error; break;
    }
    return nullptr;
}

// Relaxed ordering is enough because no other data is published along with the limit.
std::uint64_t GetDecodePixelLimit() { return g_decodePixelLimit.load(std::memory_order_relaxed); }

void SetDecodePixelLimit(std::uint64_t pixels) { g_decodePixelLimit.store(pixels, std::memory_order_relaxed); }

}  // namespace kelm::gfx
