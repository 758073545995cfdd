#include "platform/gfx/ImageCodec.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tests/platform/gfx/HostileImages.h"
#include "tests/platform/gfx/PeakMemory.h"

namespace kelm::gfx {
namespace {

const Clsid& EncoderFor(const std::string& mime) {
    for (const ImageCodecInfo& info : GetImageEncoders()) {
        if (info.MimeType == mime) return info.ClassId;
    }
    ADD_FAILURE() << "no encoder for " << mime;
    static const Clsid none;
    return none;
}

// A test picture with every kind of pixel: opaque gradients, semi-transparent
// ink and the transparent white of a cleared layer.
std::unique_ptr<Bitmap> Picture(int width = 37, int height = 23) {
    auto bitmap = Bitmap::Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ARGB value = MakeARGB(255, std::uint8_t(x * 7), std::uint8_t(y * 11), std::uint8_t((x + y) * 3));
            if (x < 5) value = 0x00FFFFFF;
            if (y == 3) value = MakeARGB(std::uint8_t(x * 6 + 1), 200, 10, std::uint8_t(x));
            bitmap->SetPixel(x, y, value);
        }
    }
    return bitmap;
}

std::vector<std::uint8_t> Encode(const Bitmap& image, const std::string& mime, int quality = 90) {
    EncoderParameters params;
    params.quality = quality;
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(SaveImageToBytes(image, EncoderFor(mime), &params, &bytes), Status::Ok) << mime;
    return bytes;
}

std::unique_ptr<Image> Decode(const std::vector<std::uint8_t>& bytes, Status* status = nullptr) {
    return LoadImageFromBytes(bytes, status);
}

TEST(ImageCodec, EncoderTableInFixedOrderWithExactMimeTypes) {
    const auto& encoders = GetImageEncoders();
    ASSERT_EQ(encoders.size(), 4u);
    EXPECT_EQ(encoders[0].MimeType, "image/bmp");
    EXPECT_EQ(encoders[1].MimeType, "image/jpeg");
    EXPECT_EQ(encoders[2].MimeType, "image/gif");
    EXPECT_EQ(encoders[3].MimeType, "image/png");
    std::set<std::uint8_t> lastBytes;
    for (const auto& e : encoders) lastBytes.insert(e.ClassId.Data4[7]);
    EXPECT_EQ(lastBytes.size(), 4u);  // every encoder has its own class id
    std::vector<std::uint8_t> out;
    EXPECT_EQ(SaveImageToBytes(*Picture(), Clsid{}, nullptr, &out), Status::InvalidParameter);
}

TEST(ImageCodec, PngAndBmpRoundTripExactly) {
    auto picture = Picture();
    for (const char* mime : {"image/png", "image/bmp"}) {
        Status status = Status::GenericError;
        auto decoded = Decode(Encode(*picture, mime), &status);
        ASSERT_NE(decoded, nullptr) << mime;
        EXPECT_EQ(status, Status::Ok);
        ASSERT_EQ(decoded->GetWidth(), picture->GetWidth());
        ASSERT_EQ(decoded->GetHeight(), picture->GetHeight());
        for (int y = 0; y < picture->GetHeight(); ++y)
            for (int x = 0; x < picture->GetWidth(); ++x)
                ASSERT_EQ(decoded->Row(y)[x], picture->Row(y)[x]) << mime << " " << x << "," << y;
    }
}

TEST(ImageCodec, JpegIsCloseOpaqueAndFollowsTheQuality) {
    auto picture = Bitmap::Create(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) picture->SetPixel(x, y, MakeARGB(255, std::uint8_t(x * 4), std::uint8_t(y * 5), 90));
    picture->SetPixel(0, 0, 0x00FFFFFF);  // alpha is dropped
    const auto fine = Encode(*picture, "image/jpeg", 95);
    const auto coarse = Encode(*picture, "image/jpeg", 5);
    EXPECT_LT(coarse.size(), fine.size());
    auto decoded = Decode(fine);
    ASSERT_NE(decoded, nullptr);
    double error = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const ARGB a = decoded->Row(y)[x], b = picture->Row(y)[x];
            EXPECT_EQ(AlphaOf(a), 255);
            error += std::abs(RedOf(a) - RedOf(b)) + std::abs(GreenOf(a) - GreenOf(b)) + std::abs(BlueOf(a) - BlueOf(b));
        }
    }
    EXPECT_LT(error / (64 * 48 * 3), 3.0);
}

TEST(ImageCodec, GifKeepsFewColoursExactlyWithOneTransparentIndex) {
    auto picture = Bitmap::Create(20, 10);
    const ARGB colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF123456};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) picture->SetPixel(x, y, x < 2 ? 0x00FFFFFF : colours[(x + y) % 3]);
    auto decoded = Decode(Encode(*picture, "image/gif"));
    ASSERT_NE(decoded, nullptr);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            if (x < 2) {
                EXPECT_EQ(AlphaOf(decoded->Row(y)[x]), 0);
            } else {
                EXPECT_EQ(decoded->Row(y)[x], picture->Row(y)[x]) << x << "," << y;
            }
        }
    }
}

TEST(ImageCodec, GifQuantisesManyColoursIntoItsPalette) {
    auto picture = Bitmap::Create(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) picture->SetPixel(x, y, MakeARGB(255, std::uint8_t(x * 4), std::uint8_t(y * 4), 128));
    auto decoded = Decode(Encode(*picture, "image/gif"));
    ASSERT_NE(decoded, nullptr);
    std::set<ARGB> palette;
    double error = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const ARGB a = decoded->Row(y)[x], b = picture->Row(y)[x];
            palette.insert(a);
            EXPECT_EQ(AlphaOf(a), 255);
            error += std::abs(RedOf(a) - RedOf(b)) + std::abs(GreenOf(a) - GreenOf(b)) + std::abs(BlueOf(a) - BlueOf(b));
        }
    }
    EXPECT_LE(palette.size(), 256u);
    EXPECT_LT(error / (64 * 64 * 3), 8.0);
}

TEST(ImageCodec, TruncatedAndCorruptInputsFailCleanly) {
    auto picture = Picture();
    for (const char* mime : {"image/png", "image/jpeg", "image/gif", "image/bmp"}) {
        const auto bytes = Encode(*picture, mime);
        for (std::size_t keep : {std::size_t{0}, std::size_t{3}, std::size_t{20}, bytes.size() / 2, bytes.size() * 3 / 4}) {
            std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + keep);
            Status status = Status::Ok;
            EXPECT_EQ(Decode(cut, &status), nullptr) << mime << " cut at " << keep;
            EXPECT_NE(status, Status::Ok);
        }
        // Flipped bytes may decode to something or fail, but never crash.
        std::srand(7);
        for (int round = 0; round < 50; ++round) {
            std::vector<std::uint8_t> bad = bytes;
            for (int k = 0; k < 4; ++k) bad[std::size_t(std::rand()) % bad.size()] ^= std::uint8_t(1 + std::rand() % 255);
            Status status = Status::Ok;
            auto image = Decode(bad, &status);
            EXPECT_EQ(image != nullptr, status == Status::Ok);
        }
    }
    Status status = Status::Ok;
    EXPECT_EQ(Decode({}, &status), nullptr);
    EXPECT_EQ(status, Status::UnknownImageFormat);
    EXPECT_EQ(Decode({'h', 'e', 'l', 'l', 'o'}, &status), nullptr);
    EXPECT_EQ(status, Status::UnknownImageFormat);
}

// Headers that promise 16384 x 16384 pixels with a few bytes of data fail before
// anything is decoded; a 1 x 1 PNG whose data inflate far past its one row
// decodes that row and stops; JPEGs of more scans than the picture needs are
// refused as past a limit, and arithmetic-coded ones as not read at all.
TEST(ImageCodec, ImagesThatPromiseMoreThanTheirDataFail) {
    for (const auto& image : test::HostileImages()) {
        SCOPED_TRACE(image.name);
        Status status = Status::Ok;
        auto decoded = Decode(image.bytes, &status);
        if (image.name == "png_inflating") {
            ASSERT_NE(decoded, nullptr);
            EXPECT_EQ(status, Status::Ok);
            EXPECT_EQ(decoded->GetWidth(), 1);
            EXPECT_EQ(decoded->Row(0)[0], 0u);
        } else {
            EXPECT_EQ(decoded, nullptr);
            const bool flood = image.name.ends_with("scan_flood");
            const bool arithmetic = image.name.starts_with("jpeg_arithmetic");
            EXPECT_EQ(status, arithmetic ? Status::NotImplemented
                              : flood    ? Status::ValueOverflow
                                         : Status::GenericError);
        }
    }
}

// Our PNG reading stops once the picture is whole; the pixels are those of the
// library's own reading, for every depth, colour type and interlacing, data in
// many chunks or one, with and without a gamma and data after the image.
TEST(ImageCodec, PngsDecodeAsTheLibraryDecodesThem) {
    struct Format {
        std::uint8_t depth;
        std::uint8_t colorType;
    };
    const Format formats[] = {{1, 0}, {8, 0}, {16, 0}, {8, 2}, {16, 2}, {2, 3}, {8, 3}, {8, 4}, {16, 4}, {8, 6}, {16, 6}};
    unsigned seed = 1;
    for (const Format& format : formats) {
        for (bool interlaced : {false, true}) {
            for (std::size_t junk : {std::size_t{0}, std::size_t{100000}}) {
                test::PngSpec spec;
                spec.width = 37;
                spec.height = 23;
                spec.depth = format.depth;
                spec.colorType = format.colorType;
                spec.interlaced = interlaced;
                spec.splitBytes = junk ? 1000 : 97;
                spec.junkBytes = junk;
                spec.gamma = (seed % 3) == 0;
                spec.seed = seed++;
                const auto bytes = test::MakePng(spec);
                SCOPED_TRACE(testing::Message() << int(format.depth) << "-bit type " << int(format.colorType)
                                                << (interlaced ? " interlaced" : "") << " junk " << junk);
                png_image reference;
                std::memset(&reference, 0, sizeof reference);
                reference.version = PNG_IMAGE_VERSION;
                ASSERT_TRUE(png_image_begin_read_from_memory(&reference, bytes.data(), bytes.size()));
                reference.format = PNG_FORMAT_BGRA;
                std::vector<std::uint8_t> pixels(37 * 23 * 4);
                const bool referenceDecoded = png_image_finish_read(&reference, nullptr, pixels.data(), 37 * 4, nullptr);
                png_image_free(&reference);
                Status status = Status::Ok;
                auto decoded = Decode(bytes, &status);
                if (!referenceDecoded) {
                    // Only data after the image can fail the library's reading
                    // (its checksum), which ours no longer reads.
                    EXPECT_NE(junk, 0u);
                    continue;
                }
                ASSERT_NE(decoded, nullptr);
                EXPECT_EQ(std::memcmp(decoded->Scan0(), pixels.data(), pixels.size()), 0);
            }
        }
    }
}

// The header of a 24-bit BMP that claims the given size and holds no pixels.
std::vector<std::uint8_t> BmpHeader(std::int32_t width, std::int32_t height) {
    std::vector<std::uint8_t> b(54, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    b[26] = 1;
    b[28] = 24;
    return b;
}

TEST(ImageCodec, OversizedImagesAreRefusedBeforeAllocating) {
    Status status = Status::Ok;
    EXPECT_EQ(Decode(BmpHeader(100000, 100000), &status), nullptr);
    EXPECT_EQ(status, Status::ValueOverflow);
    EXPECT_EQ(Decode(BmpHeader(1 << 30, -(1 << 30)), &status), nullptr);
    EXPECT_EQ(status, Status::ValueOverflow);
    EXPECT_EQ(Decode(BmpHeader(-5, 5), &status), nullptr);
    EXPECT_EQ(Decode(BmpHeader(1000, 1000), &status), nullptr);  // within the limit, but no pixels follow
    EXPECT_EQ(status, Status::GenericError);

    // A PNG, JPEG and GIF of 37 x 23 each, under a limit just below their size.
    auto picture = Picture();
    const std::uint64_t before = GetDecodePixelLimit();
    SetDecodePixelLimit(37 * 23 - 1);
    for (const char* mime : {"image/png", "image/jpeg", "image/gif", "image/bmp"}) {
        EXPECT_EQ(Decode(Encode(*picture, mime), &status), nullptr) << mime;
        EXPECT_EQ(status, Status::ValueOverflow) << mime;
    }
    SetDecodePixelLimit(37 * 23);
    EXPECT_NE(Decode(Encode(*picture, "image/png")), nullptr);
    SetDecodePixelLimit(before);
}

TEST(ImageCodec, ReadsIndexedAndBottomUpBmps) {
    // 3 x 2, 8 bits per pixel, a palette of 2, rows bottom-up and padded to 4 bytes.
    std::vector<std::uint8_t> b = BmpHeader(3, 2);
    b[28] = 8;
    b[46] = 2;                                      // palette entries
    const std::uint8_t palette[8] = {0, 0, 255, 0, 255, 0, 0, 0};  // red, blue
    b.insert(b.end(), palette, palette + 8);
    b[10] = std::uint8_t(b.size());
    const std::uint8_t rows[8] = {1, 0, 1, 0, 0, 0, 5, 0};  // bottom row first; index 5 is past the palette
    b.insert(b.end(), rows, rows + 8);
    auto image = Decode(b);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Row(1)[0], 0xFF0000FFu);
    EXPECT_EQ(image->Row(1)[1], 0xFFFF0000u);
    EXPECT_EQ(image->Row(0)[2], 0xFF000000u);
}

// The pixels of a PNG as libpng's own reader gives them, as ARGB; empty when
// it cannot read the bytes. *hasAlpha tells whether the file has an alpha channel.
std::vector<ARGB> ReadWithLibpng(const std::vector<std::uint8_t>& bytes, int* width, int* height, bool* hasAlpha) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    *hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
    std::vector<ARGB> pixels;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        pixels.push_back(MakeARGB(rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]));
    }
    return pixels;
}

// What PNG export writes, libpng reads back with the same pixels: with an
// alpha channel where any pixel is not opaque, without one (a quarter fewer
// bytes to compress) where all are.
TEST(ImageCodec, PngExportsReadBackThroughLibpngWithTheSamePixels) {
    auto translucent = Picture(301, 67);
    auto opaque = Bitmap::Create(301, 67);
    for (int y = 0; y < 67; ++y) {
        for (int x = 0; x < 301; ++x) opaque->SetPixel(x, y, translucent->Row(y)[x] | 0xFF000000u);
    }
    for (const Bitmap* picture : {translucent.get(), opaque.get()}) {
        const bool withAlpha = picture == translucent.get();
        SCOPED_TRACE(withAlpha ? "translucent" : "opaque");
        int width = 0, height = 0;
        bool hasAlpha = !withAlpha;
        const std::vector<ARGB> pixels = ReadWithLibpng(Encode(*picture, "image/png"), &width, &height, &hasAlpha);
        ASSERT_EQ(width, 301);
        ASSERT_EQ(height, 67);
        EXPECT_EQ(hasAlpha, withAlpha);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(pixels[std::size_t(y) * width + x], picture->Row(y)[x]) << x << "," << y;
            }
        }
    }
}

// Images past the picture limits are refused by their header: more than 32767
// pixels a side whatever the pixel count, or more than 256 Mpixel.
TEST(ImageCodec, SidesPastTheLimitAreRefused) {
    for (auto [width, height] : {std::pair{32768, 1}, {1, 32768}, {32767, 8193}, {8193, 32767}}) {
        Status status = Status::Ok;
        EXPECT_EQ(Decode(BmpHeader(width, height), &status), nullptr) << width << "x" << height;
        EXPECT_EQ(status, Status::ValueOverflow) << width << "x" << height;
    }
    Status status = Status::Ok;
    EXPECT_EQ(Decode(BmpHeader(32767, 8192), &status), nullptr);  // within: refused only for its missing pixels
    EXPECT_EQ(status, Status::GenericError);
}

// A long strip, as long a side as the limits take, decodes in every format.
TEST(ImageCodec, LongStripsDecodeInEveryFormat) {
    for (auto [width, height] : {std::pair{32767, 64}, {64, 32767}}) {
        auto picture = Bitmap::Create(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                picture->Row(y)[x] = MakeARGB(255, std::uint8_t((x >> 9) * 4), std::uint8_t((y >> 9) * 4), 90);
            }
        }
        for (const char* mime : {"image/png", "image/jpeg", "image/gif", "image/bmp"}) {
            SCOPED_TRACE(testing::Message() << mime << " " << width << "x" << height);
            Status status = Status::GenericError;
            auto decoded = Decode(Encode(*picture, mime), &status);
            ASSERT_NE(decoded, nullptr);
            EXPECT_EQ(status, Status::Ok);
            EXPECT_EQ(decoded->GetWidth(), width);
            EXPECT_EQ(decoded->GetHeight(), height);
            // The far corner holds the far corner's colour, give or take a JPEG's error.
            const ARGB far = decoded->Row(height - 1)[width - 1];
            EXPECT_NEAR(RedOf(far), ((width - 1) >> 9) * 4, 4);
            EXPECT_NEAR(GreenOf(far), ((height - 1) >> 9) * 4, 4);
        }
    }
}

// Decoding writes straight into the bitmap it returns: a decode peaks at no
// more than 1.2 times the decoded bytes above the input it was given, for
// every format (an interlaced PNG included) but GIF. A GIF's frame is decoded
// whole to indices, a byte a pixel, before its bitmap is made: 1.3 times.
TEST(ImageCodec, DecodingPeaksAtTheBitmapItReturns) {
    if (!test::kResidentSizesMeanSomething) GTEST_SKIP() << "resident sizes mean nothing under a sanitizer";
    constexpr int kSide = 2048;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> inputs;
    {
        auto picture = Bitmap::Create(kSide, kSide);
        for (int y = 0; y < kSide; ++y) {
            ARGB* row = picture->Row(y);
            for (int x = 0; x < kSide; ++x) {
                row[x] = MakeARGB(255, std::uint8_t(x >> 3), std::uint8_t(y >> 3), std::uint8_t((x ^ y) & 0x3F));
            }
        }
        for (const char* mime : {"image/png", "image/jpeg", "image/gif", "image/bmp"}) {
            inputs.emplace_back(mime, Encode(*picture, mime));
        }
    }
    test::PngSpec interlaced;
    interlaced.width = kSide;
    interlaced.height = kSide;
    interlaced.colorType = 6;
    interlaced.interlaced = true;
    inputs.emplace_back("interlaced png", test::MakePng(interlaced));
    const double decodedKiB = double(kSide) * kSide * 4 / 1024;
    for (const auto& [name, bytes] : inputs) {
        const long added = test::ChildPeakKiB([&bytes = bytes] { return LoadImageFromBytes(bytes) != nullptr; });
        ASSERT_GE(added, 0) << name;
        const double bound = name == "image/gif" ? 1.3 : 1.2;
        EXPECT_LE(double(added), bound * decodedKiB) << name << ": " << added << " KiB for " << decodedKiB << " KiB";
    }
}

TEST(ImageCodec, FilesRoundTripAndMissingFilesFail) {
    const std::string path = (std::filesystem::temp_directory_path() / "kelm_codec_test.png").string();
    auto picture = Picture();
    ASSERT_EQ(SaveImageToFile(*picture, path, EncoderFor("image/png"), nullptr), Status::Ok);
    Status status = Status::GenericError;
    auto loaded = LoadImageFromFile(path, &status);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Row(3)[9], picture->Row(3)[9]);
    std::remove(path.c_str());
    EXPECT_EQ(LoadImageFromFile(path, &status), nullptr);
    EXPECT_EQ(status, Status::FileNotFound);
    EXPECT_EQ(SaveImageToFile(*picture, "/nonexistent-dir/x.png", EncoderFor("image/png"), nullptr),
              Status::Win32Error);
}

}  // namespace
}  // namespace kelm::gfx
