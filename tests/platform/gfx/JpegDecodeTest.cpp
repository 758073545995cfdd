// A progressive JPEG keeps its coefficients in the end of the bitmap it is
// decoded into until the rows of pixels reach them. These tests hold the
// decoded pixels to libjpeg's own decode, with its own memory, over the
// layouts that move where the rows of coefficients lie: colour sampling,
// sizes that end in part of a block, scans per component, and scans that
// leave coefficients out (which makes the decoder smooth across rows).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <jpeglib.h>

#include "platform/gfx/Codecs.h"
#include "platform/gfx/ImageCodec.h"
#include "tests/platform/gfx/HostileImages.h"
#include "tests/platform/gfx/PeakMemory.h"

namespace kelm::gfx {
namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Scans { Baseline, Progressive, OneScanPerComponent, LowFrequenciesOnly, CoarseBitsOnly };

struct Layout {
    const char* name;
    int components;  // 1 grey, 3 colour, 4 CMYK
    int lumaH, lumaV;
    Scans scans;
    int width, height;
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

// Pixels with edges and gradients, so every coefficient matters.
std::uint8_t Sample(int x, int y, int c) {
    return static_cast<std::uint8_t>((x * (3 + c) + y * (5 - c)) ^ ((x / 7 + y / 5) * 40 * (c + 1)));
}

Bytes Encode(const Layout& layout) {
    test::JpegSpec spec;
    spec.width = static_cast<std::uint32_t>(layout.width);
    spec.height = static_cast<std::uint32_t>(layout.height);
    spec.components = layout.components;
    spec.lumaH = layout.lumaH;
    spec.lumaV = layout.lumaV;
    spec.quality = 90;
    switch (layout.scans) {
        case Scans::Baseline: break;
        case Scans::Progressive: spec.progressive = true; break;
        case Scans::OneScanPerComponent:
            for (int c = 0; c < layout.components; ++c) spec.scans.push_back({c, 0, 63, 0});
            break;
        case Scans::LowFrequenciesOnly:
            spec.scans.push_back({-1, 0, 0, 0});
            for (int c = 0; c < layout.components; ++c) spec.scans.push_back({c, 1, 5, 0});
            break;
        case Scans::CoarseBitsOnly:
            spec.scans.push_back({-1, 0, 0, 1});
            for (int c = 0; c < layout.components; ++c) spec.scans.push_back({c, 1, 63, 2});
            break;
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(layout.width) * layout.components);
    return test::MakeJpeg(spec, [&](std::uint32_t y) {
        for (int x = 0; x < layout.width; ++x) {
            for (int c = 0; c < layout.components; ++c) row[std::size_t(x) * layout.components + c] = Sample(x, int(y), c);
        }
        return row.data();
    });
}

// libjpeg's decode with its own memory, as (A)RGB words: BGRA bytes for grey
// and colour, and for CMYK the inverted-CMYK conversion the codec applies.
std::vector<std::uint32_t> ReferenceDecode(const Bytes& bytes, int components) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = components == 4 ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const std::size_t width = cinfo.output_width;
    std::vector<std::uint32_t> pixels(width * cinfo.output_height);
    std::vector<std::uint8_t> row(width * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t y = cinfo.output_scanline;
        JSAMPROW target = row.data();
        jpeg_read_scanlines(&cinfo, &target, 1);
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t b0 = row[4 * x], b1 = row[4 * x + 1], b2 = row[4 * x + 2], b3 = row[4 * x + 3];
            pixels[y * width + x] = components == 4 ? 0xFF000000u | (b0 * b3 / 255) << 16 | (b1 * b3 / 255) << 8 | (b2 * b3 / 255)
                                                    : b3 << 24 | b2 << 16 | b1 << 8 | b0;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

class JpegLayouts : public testing::TestWithParam<Layout> {};

TEST_P(JpegLayouts, DecodeAsLibjpegDoesWithItsOwnMemory) {
    const Layout& layout = GetParam();
    const Bytes bytes = Encode(layout);
    const std::vector<std::uint32_t> expected = ReferenceDecode(bytes, layout.components);
    Status status = Status::GenericError;
    auto decoded = LoadImageFromBytes(std::span<const std::uint8_t>(bytes), &status);
    ASSERT_NE(decoded, nullptr) << int(status);
    ASSERT_EQ(decoded->GetWidth(), layout.width);
    ASSERT_EQ(decoded->GetHeight(), layout.height);
    int wrongRows = 0, firstWrong = -1;
    for (int y = 0; y < layout.height; ++y) {
        if (std::memcmp(decoded->Row(y), &expected[std::size_t(y) * layout.width], std::size_t(layout.width) * 4) != 0) {
            if (wrongRows++ == 0) firstWrong = y;
        }
    }
    EXPECT_EQ(wrongRows, 0) << "first wrong row " << firstWrong;
}

INSTANTIATE_TEST_SUITE_P(
    SamplingSizesAndScans, JpegLayouts,
    testing::Values(
        Layout{"colour_420_progressive", 3, 2, 2, Scans::Progressive, 640, 480},
        Layout{"colour_420_progressive_odd", 3, 2, 2, Scans::Progressive, 1001, 999},
        Layout{"colour_420_progressive_one_pixel", 3, 2, 2, Scans::Progressive, 1, 1},
        Layout{"colour_420_progressive_wide", 3, 2, 2, Scans::Progressive, 2000, 7},
        Layout{"colour_420_progressive_tall", 3, 2, 2, Scans::Progressive, 7, 2000},
        Layout{"colour_422_progressive", 3, 2, 1, Scans::Progressive, 333, 257},
        Layout{"colour_440_progressive", 3, 1, 2, Scans::Progressive, 257, 333},
        Layout{"colour_444_progressive", 3, 1, 1, Scans::Progressive, 500, 300},
        Layout{"colour_411_progressive", 3, 4, 1, Scans::Progressive, 301, 203},
        Layout{"grey_progressive", 1, 1, 1, Scans::Progressive, 515, 389},
        Layout{"cmyk_progressive", 4, 1, 1, Scans::Progressive, 203, 301},
        Layout{"colour_420_scan_per_component", 3, 2, 2, Scans::OneScanPerComponent, 401, 299},
        Layout{"colour_444_scan_per_component", 3, 1, 1, Scans::OneScanPerComponent, 299, 401},
        Layout{"colour_420_low_frequencies_only", 3, 2, 2, Scans::LowFrequenciesOnly, 640, 480},
        Layout{"colour_444_low_frequencies_only", 3, 1, 1, Scans::LowFrequenciesOnly, 333, 257},
        Layout{"grey_coarse_bits_only", 1, 1, 1, Scans::CoarseBitsOnly, 257, 333},
        Layout{"colour_420_coarse_bits_only", 3, 2, 2, Scans::CoarseBitsOnly, 17, 1000},
        Layout{"colour_420_baseline", 3, 2, 2, Scans::Baseline, 641, 479}),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// With the usual colour sampling the coefficients fit in the bitmap's end:
// a progressive decode costs about the bitmap; with full colour resolution
// they are half as large again as the bitmap, and what does not fit stays
// beside it.
TEST(JpegDecode, AProgressiveDecodePeaksNearTheBitmapItReturns) {
    if (!test::kResidentSizesMeanSomething) GTEST_SKIP() << "resident sizes mean nothing under a sanitizer";
    struct Case {
        Layout layout;
        double bound;  // peak over the decoded bytes
    };
    for (const Case& c : {Case{{"420", 3, 2, 2, Scans::Progressive, 2048, 2048}, 1.2},
                          Case{{"422", 3, 2, 1, Scans::Progressive, 2048, 2048}, 1.2},
                          Case{{"grey", 1, 1, 1, Scans::Progressive, 2048, 2048}, 1.2},
                          Case{{"444", 3, 1, 1, Scans::Progressive, 2048, 2048}, 2.0}}) {
        const Bytes bytes = Encode(c.layout);
        const double decodedKiB = 2048.0 * 2048 * 4 / 1024;
        const long added = test::ChildPeakKiB([&bytes] { return LoadImageFromBytes(std::span<const std::uint8_t>(bytes)) != nullptr; });
        ASSERT_GE(added, 0) << c.layout.name;
        EXPECT_LE(double(added), c.bound * decodedKiB) << c.layout.name << ": " << added << " KiB for " << decodedKiB << " KiB";
    }
}

// libjpeg's own progressive scripts, for each number of components, decode
// scan by scan.
TEST(JpegDecode, LibjpegsProgressiveScriptsDecodeEveryScan) {
    for (auto [components, scripted] : {std::pair{1, 6}, {3, 10}, {4, 18}}) {
        const Bytes bytes = Encode(Layout{"", components, 1, 1, Scans::Progressive, 40, 30});
        Status status = Status::GenericError;
        int scans = -1;
        EXPECT_NE(codec::DecodeJpeg(bytes, GetDecodePixelLimit(), &status, &scans), nullptr) << components;
        EXPECT_EQ(status, Status::Ok) << components;
        EXPECT_EQ(scans, scripted) << components;
    }
}

// A JPEG of more scans than the limit is refused before any is decoded,
// with either coding; one of as many as the limit decodes, repeated scans and
// all, to the picture of the scans its encoder wrote (libjpeg's 6 for grey).
TEST(JpegDecode, ScansPastTheLimitAreRefusedBeforeAnyIsDecoded) {
    constexpr int kScripted = 6;
    for (bool arithmetic : {false, true}) {
        SCOPED_TRACE(arithmetic ? "arithmetic" : "huffman");
        Status status = Status::GenericError;
        int scans = -1;
        const auto normal = codec::DecodeJpeg(test::MakeJpegScanFlood(64, 48, arithmetic, 0), GetDecodePixelLimit(),
                                              &status, &scans);
        ASSERT_NE(normal, nullptr);
        EXPECT_EQ(scans, kScripted);

        const auto atLimitBytes = test::MakeJpegScanFlood(64, 48, arithmetic, codec::kMaxJpegScans - kScripted);
        const auto atLimit = codec::DecodeJpeg(atLimitBytes, GetDecodePixelLimit(), &status, &scans);
        ASSERT_NE(atLimit, nullptr);
        EXPECT_EQ(status, Status::Ok);
        EXPECT_EQ(scans, codec::kMaxJpegScans);
        EXPECT_EQ(std::memcmp(atLimit->Scan0(), normal->Scan0(), 64 * 48 * 4), 0);

        for (int copies : {codec::kMaxJpegScans - kScripted + 1, 10000}) {
            scans = -1;
            EXPECT_EQ(codec::DecodeJpeg(test::MakeJpegScanFlood(64, 48, arithmetic, copies), GetDecodePixelLimit(),
                                        &status, &scans),
                      nullptr)
                << copies;
            EXPECT_EQ(status, Status::ValueOverflow) << copies;
            EXPECT_EQ(scans, 0) << copies;
        }
    }
}

// Where the first scan's data begin and end in a JPEG libjpeg wrote: past
// the segments ahead of it, and at the first marker that is not a restart.
std::pair<std::size_t, std::size_t> FirstScanData(const Bytes& jpeg) {
    std::size_t at = 2;
    while (jpeg[at + 1] != 0xDA) at += 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
    const std::size_t begin = at + 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
    std::size_t end = begin;
    while (!(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7))) ++end;
    return {begin, end};
}

// A scan whose data end at a marker before its last block leaves libjpeg to
// make the rest of the picture up from nothing: the JPEG is refused, as one
// whose file ends early is, as soon as the decoder finds out.
TEST(JpegDecode, AScanWhoseDataEndAtAMarkerIsRefused) {
    for (const Layout& layout : {Layout{"baseline", 3, 2, 2, Scans::Baseline, 640, 480},
                                 Layout{"progressive", 3, 2, 2, Scans::Progressive, 640, 480},
                                 Layout{"grey_progressive", 1, 1, 1, Scans::Progressive, 640, 480}}) {
        SCOPED_TRACE(layout.name);
        const Bytes whole = Encode(layout);
        const auto [begin, end] = FirstScanData(whole);
        Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(begin + (end - begin) * 3 / 4));
        cut.insert(cut.end(), {0xFF, 0xD9});
        Status status = Status::Ok;
        int scans = -1;
        EXPECT_EQ(codec::DecodeJpeg(cut, GetDecodePixelLimit(), &status, &scans), nullptr);
        EXPECT_EQ(status, Status::GenericError);
        EXPECT_EQ(scans, 1);
    }
}

// Bytes outside the scans vouch for no pixels: a 16 x 16 JPEG labelled
// 16384 x 16384 whose scan holds 20 bytes is refused before any scan is
// decoded, however many bytes of other segments come before it or follow
// its end.
TEST(JpegDecode, OnlyScanDataVouchesForThePicture) {
    std::uint8_t row[16 * 3] = {};
    test::JpegSpec spec;
    spec.width = spec.height = 16;
    const Bytes small = test::MakeJpeg(spec, [&](std::uint32_t) { return row; });
    const auto [begin, end] = FirstScanData(small);
    Bytes cut(small.begin(), small.begin() + std::ptrdiff_t(std::min(begin + 20, end)));
    for (std::size_t i = 0; i + 8 < begin; ++i) {
        if (cut[i] == 0xFF && cut[i + 1] == 0xC0) {
            cut[i + 5] = cut[i + 7] = 0x40;  // 16384 x 16384
            cut[i + 6] = cut[i + 8] = 0x00;
        }
    }
    cut.insert(cut.end(), {0xFF, 0xD9});
    Bytes trailing = cut;
    trailing.resize(trailing.size() + 600 * 1024);
    Bytes comments(cut.begin(), cut.begin() + 2);
    for (int i = 0; i < 10; ++i) {
        comments.insert(comments.end(), {0xFF, 0xFE, 0xFF, 0xFF});
        comments.resize(comments.size() + 0xFFFD, 'x');
    }
    comments.insert(comments.end(), cut.begin() + 2, cut.end());
    for (const auto& [name, bytes] : {std::pair{"after its end", trailing}, {"in comments ahead", comments}}) {
        Status status = Status::Ok;
        int scans = -1;
        EXPECT_EQ(codec::DecodeJpeg(bytes, GetDecodePixelLimit(), &status, &scans), nullptr) << name;
        EXPECT_EQ(status, Status::GenericError) << name;
        EXPECT_EQ(scans, 0) << name;
    }
}

}  // namespace
}  // namespace kelm::gfx
