#include "platform/gfx/ImageCodec.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/gfx/Codecs.h"

namespace kelm::gfx {

namespace {

std::atomic<std::uint64_t> g_decodePixelLimit{std::uint64_t{16384} * 16384};

// Files larger than this are refused before reading.
constexpr long long kMaxImageFileBytes = 512LL * 1024 * 1024;

// Our own class ids: one per encoder, told apart by the last byte.
constexpr Clsid MakeClsid(std::uint8_t last) {
    return Clsid{0x6B656C6Du, 0x6766, 0x7800, {0x8A, 0x41, 0x4B, 0x45, 0x4C, 0x4D, 0x00, last}};
}
constexpr Clsid kBmpEncoder = MakeClsid(1);
constexpr Clsid kJpegEncoder = MakeClsid(2);
constexpr Clsid kGifEncoder = MakeClsid(3);
constexpr Clsid kPngEncoder = MakeClsid(4);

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
    if (!out) return Status::InvalidParameter;
    std::vector<std::uint8_t> bytes;
    Status status = Status::Ok;
    if (encoder == kPngEncoder) {
        status = codec::EncodePng(image, &bytes);
    } else if (encoder == kJpegEncoder) {
        const int quality = params && params->quality ? *params->quality : 75;
        status = codec::EncodeJpeg(image, quality, &bytes);
    } else if (encoder == kGifEncoder) {
        status = codec::EncodeGif(image, &bytes);
    } else if (encoder == kBmpEncoder) {
        status = codec::EncodeBmp(image, &bytes);
    } else {
        return Status::InvalidParameter;
    }
    if (status == Status::Ok) *out = std::move(bytes);
    return status;
}

Status SaveImageToFile(const Image& image, const std::string& path, const Clsid& encoder,
                       const EncoderParameters* params) {
    std::vector<std::uint8_t> bytes;
    const Status status = SaveImageToBytes(image, encoder, params, &bytes);
    if (status != Status::Ok) return status;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return Status::Win32Error;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());
        return Status::Win32Error;
    }
    return Status::Ok;
}

std::unique_ptr<Image> LoadImageFromBytes(std::span<const std::uint8_t> bytes, Status* status) {
    Status local = Status::Ok;
    Status* result = status ? status : &local;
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
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *result = Status::FileNotFound;
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    long long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 0 || size > kMaxImageFileBytes || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        *result = size > kMaxImageFileBytes ? Status::ValueOverflow : Status::Win32Error;
        return nullptr;
    }
    bytes.resize(static_cast<std::size_t>(size));
    const bool read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (!read) {
        *result = Status::Win32Error;
        return nullptr;
    }
    return LoadImageFromBytes(bytes, result);
}

std::uint64_t GetDecodePixelLimit() { return g_decodePixelLimit.load(std::memory_order_relaxed); }

void SetDecodePixelLimit(std::uint64_t pixels) { g_decodePixelLimit.store(pixels, std::memory_order_relaxed); }

}  // namespace kelm::gfx
