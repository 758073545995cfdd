#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/gfx/Codecs.h"

namespace kelm::gfx::codec {

namespace {

// Deflate turns one bit into at most 258 bytes (a length of 258 coded in one
// bit and its distance in another): no stream inflates more than 1032 times.
constexpr std::uint64_t kMaxInflateRatio = 1032;
// After the last row, the reader still drains the rest of the compressed stream
// and checks its checksums; a whole image needs a few bytes for that. Past this
// much, what follows is no part of the picture and is not inflated.
constexpr std::size_t kTrailingBytesRead = 4096;

std::uint32_t ReadU32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The filtered bytes the header's image needs, rows and their filter bytes.
std::uint64_t InflatedBytesNeeded(std::uint64_t width, std::uint64_t height, unsigned depth, unsigned colorType,
                                  bool interlaced) {
    const unsigned channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    const std::uint64_t bitsPerPixel = std::uint64_t{depth} * channels;
    auto passBytes = [&](std::uint64_t columns, std::uint64_t rows) -> std::uint64_t {
        if (columns == 0 || rows == 0) return 0;
        return rows * (1 + (columns * bitsPerPixel + 7) / 8);
    };
    if (!interlaced) return passBytes(width, height);
    static constexpr unsigned kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    static constexpr unsigned kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    std::uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const std::uint64_t columns = width > kStart[pass][0] ? (width - kStart[pass][0] + kStep[pass][0] - 1) / kStep[pass][0] : 0;
        const std::uint64_t rows = height > kStart[pass][1] ? (height - kStart[pass][1] + kStep[pass][1] - 1) / kStep[pass][1] : 0;
        total += passBytes(columns, rows);
    }
    return total;
}

struct DataExtent {
    std::uint64_t compressedBytes = 0;  // of every IDAT chunk together, as far as present
    std::size_t firstDataAt = 0;        // where the first IDAT chunk's data begins; 0 for none
};

DataExtent FindImageData(std::span<const std::uint8_t> bytes) {
    DataExtent extent;
    std::size_t at = 8;
    while (bytes.size() - at >= 8) {
        const std::uint64_t length = ReadU32(bytes.data() + at);
        const std::uint64_t available = bytes.size() - at - 8;
        if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0) {
            if (extent.firstDataAt == 0) extent.firstDataAt = at + 8;
            extent.compressedBytes += length < available ? length : available;
        }
        if (length + 4 >= available) break;
        at += static_cast<std::size_t>(8 + length + 4);
    }
    return extent;
}

// The reader's source: the bytes, and where the reader stands in them.
struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    std::size_t trailingRead = 0;
    bool complete = false;  // every row was decoded when the reading stopped
};

void ReadFromSource(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // Past the last row (of the last pass) the reader only drains the stream.
    const bool rowsDone = source->interlaced ? png_get_current_pass_number(png) >= 7
                                             : png_get_current_row_number(png) >= source->height;
    if (rowsDone) {
        source->trailingRead += length;
        if (source->trailingRead > kTrailingBytesRead) {
            source->complete = true;
            png_error(png, "image data continue past the image");
        }
    }
    if (length > source->bytes.size() - source->position) png_error(png, "read beyond end of data");
    std::memcpy(out, source->bytes.data() + source->position, length);
    source->position += length;
}

// The simplified reader keeps its own structures behind image.opaque; the
// library's layout puts the read structure first. Reading through a function
// of ours lets the decode stop once the picture is whole.
png_structp ReadStructOf(png_image& image) { return *reinterpret_cast<png_structp*>(image.opaque); }

}  // namespace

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
    // The header chunk comes first (the reader checked that): depth, colour
    // type and interlacing tell how many bytes the rows inflate to. Data that
    // cannot inflate that far is cut short, and is refused before anything is
    // allocated.
    const std::uint8_t* header = bytes.data() + 16;
    const bool interlaced = header[12] != 0;
    const std::uint64_t needed = InflatedBytesNeeded(image.width, image.height, header[8], header[9], interlaced);
    const DataExtent extent = FindImageData(bytes);
    if (extent.compressedBytes * kMaxInflateRatio < needed) {
        png_image_free(&image);
        *status = Status::GenericError;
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
    // The simplified reader has read up to the first IDAT chunk's data; from
    // there on it reads through us. Should the library's structures not be laid
    // out as expected (the reader's source is then not the image), it keeps its
    // own reading.
    Source source{bytes, extent.firstDataAt, image.height, interlaced};
    png_structp png = ReadStructOf(image);
    if (png != nullptr && png_get_io_ptr(png) == &image && extent.firstDataAt != 0) {
        png_set_read_fn(png, &source, ReadFromSource);
    }
    const bool finished = png_image_finish_read(&image, nullptr, bitmap->Scan0(), bitmap->Stride(), nullptr) != 0;
    png_image_free(&image);
    if (!finished && !source.complete) {
        *status = Status::GenericError;
        return nullptr;
    }
    *status = Status::Ok;
    return bitmap;
}

namespace {

// libpng reports a failure through a callback that must not return: we jump
// back to WritePng, which keeps no state of its own (a local it changed after
// setjmp would be indeterminate once the jump lands). The bytes written so far
// grow in its caller's frame. Between the setjmp and the jump only trivially
// destructible objects are made, so no destructor is skipped.
[[noreturn]] void OnWriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWriteWarning(png_structp, png_const_charp) {}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool appended = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (...) {
        appended = false;
    }
    if (!appended) png_error(png, "out of memory");
}

void FlushNothing(png_structp) {}

// zlib's level 5 rather than its default 6: on drawings and on photographs
// alike it takes about a tenth less time for files a few tenths of a percent
// larger.
constexpr int kCompressionLevel = 5;

bool IsOpaque(const Bitmap& bitmap) {
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        const ARGB* row = bitmap.Row(y);
        ARGB all = 0xFF000000u;
        for (int x = 0; x < bitmap.GetWidth(); ++x) all &= row[x];
        if (all < 0xFF000000u) return false;
    }
    return true;
}

// One row of B, G, R, A as PNG wants it: R, G, B (opaque images, a quarter
// fewer bytes to compress) or R, G, B, A.
void PackRow(const ARGB* row, int width, bool withAlpha, std::uint8_t* out) {
    if (withAlpha) {
        for (int x = 0; x < width; ++x) {
            const ARGB v = row[x];
            out[0] = static_cast<std::uint8_t>(v >> 16);
            out[1] = static_cast<std::uint8_t>(v >> 8);
            out[2] = static_cast<std::uint8_t>(v);
            out[3] = static_cast<std::uint8_t>(v >> 24);
            out += 4;
        }
    } else {
        for (int x = 0; x < width; ++x) {
            const ARGB v = row[x];
            out[0] = static_cast<std::uint8_t>(v >> 16);
            out[1] = static_cast<std::uint8_t>(v >> 8);
            out[2] = static_cast<std::uint8_t>(v);
            out += 3;
        }
    }
}

// One pass: each row is packed, filtered (the library's adaptive filters) and
// compressed once, straight into `out`. False when libpng failed.
bool WritePng(png_structp png, png_infop info, const Bitmap& bitmap, bool withAlpha, std::uint8_t* row,
              std::vector<std::uint8_t>* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int width = bitmap.GetWidth();
    const int height = bitmap.GetHeight();
    png_set_write_fn(png, out, AppendBytes, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_compression_level(png, kCompressionLevel);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        PackRow(bitmap.Row(y), width, withAlpha, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

Status EncodePng(const Bitmap& bitmap, std::vector<std::uint8_t>* out) {
    const int width = bitmap.GetWidth();
    const int height = bitmap.GetHeight();
    const bool withAlpha = !IsOpaque(bitmap);
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<std::uint8_t[]> row;
    try {
        // Drawings compress to a small part of their pixels' bytes.
        bytes.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 4 + 1024);
        row.reset(new std::uint8_t[static_cast<std::size_t>(width) * 4]);
    } catch (...) {
        return Status::OutOfMemory;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnWriteError, OnWriteWarning);
    if (png == nullptr) return Status::OutOfMemory;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return Status::OutOfMemory;
    }
    const bool written = WritePng(png, info, bitmap, withAlpha, row.get(), &bytes);
    png_destroy_write_struct(&png, &info);
    if (!written) return Status::GenericError;
    *out = std::move(bytes);
    return Status::Ok;
}

}  // namespace kelm::gfx::codec
