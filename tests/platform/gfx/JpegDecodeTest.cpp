// A progressive JPEG keeps its coefficients in the end of the bitmap it is
// decoded into until the rows of pixels reach them. These tests hold the
// decoded pixels to libjpeg's own decode, with its own memory, over the
// layouts that move where the rows of coefficients lie: colour sampling,
// sizes that end in part of a block, scans per component, and scans that
// leave coefficients out (which makes the decoder smooth across rows). And
// they hold a JPEG's scans to the work its picture may take: the scripts real
// encoders write within it, layouts that pass over the picture again and
// again stopped at it, counted as libjpeg reaches each scan.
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

enum class Scans {
    Baseline,
    Progressive,  // libjpeg's script, as cjpeg -progressive writes it
    OneScanPerComponent,
    LowFrequenciesOnly,
    CoarseBitsOnly,
    Arithmetic,             // cjpeg -arithmetic
    ProgressiveArithmetic,  // cjpeg -arithmetic -progressive
    Restarts,               // a restart marker after every MCU
    ProgressiveRestarts,
    NarrowBands,  // many narrow bands, as encoders that tune their scripts write
    Transcoded,   // a baseline JPEG's coefficients rewritten progressive, as jpegtran -progressive does
};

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

// The coefficients of `jpeg` in libjpeg's progressive script, unchanged.
Bytes TranscodeProgressive(const Bytes& jpeg) {
    jpeg_decompress_struct in;
    jpeg_compress_struct out;
    jpeg_error_mgr inErr, outErr;
    in.err = jpeg_std_error(&inErr);
    out.err = jpeg_std_error(&outErr);
    jpeg_create_decompress(&in);
    jpeg_create_compress(&out);
    jpeg_mem_src(&in, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &buffer, &size);
    jpeg_copy_critical_parameters(&in, &out);
    jpeg_simple_progression(&out);
    jpeg_write_coefficients(&out, coefficients);
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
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
        case Scans::Arithmetic: spec.arithmetic = true; break;
        case Scans::ProgressiveArithmetic: spec.arithmetic = spec.progressive = true; break;
        case Scans::Restarts: spec.restartInterval = 1; break;
        case Scans::ProgressiveRestarts:
            spec.progressive = true;
            spec.restartInterval = 3;
            break;
        case Scans::NarrowBands:
            spec.scans.push_back({-1, 0, 0, 0});
            for (auto [first, last] :
                 {std::pair{1, 1}, {2, 2}, {3, 5}, {6, 9}, {10, 14}, {15, 27}, {28, 44}, {45, 63}}) {
                for (int c = 0; c < layout.components; ++c) spec.scans.push_back({c, first, last, 0});
            }
            break;
        case Scans::Transcoded: break;
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(layout.width) * layout.components);
    const Bytes bytes = test::MakeJpeg(spec, [&](std::uint32_t y) {
        for (int x = 0; x < layout.width; ++x) {
            for (int c = 0; c < layout.components; ++c) row[std::size_t(x) * layout.components + c] = Sample(x, int(y), c);
        }
        return row.data();
    });
    return layout.scans == Scans::Transcoded ? TranscodeProgressive(bytes) : bytes;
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

    // Every encoder's script keeps a third of the work bound in hand.
    codec::JpegDecodeWork work;
    ASSERT_NE(codec::DecodeJpeg(bytes, GetDecodePixelLimit(), &status, &work), nullptr);
    EXPECT_LE(work.work * 3, work.bound * 2) << work.scans << " scans";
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
        Layout{"colour_420_baseline", 3, 2, 2, Scans::Baseline, 641, 479},
        Layout{"cmyk_baseline", 4, 1, 1, Scans::Baseline, 301, 203},
        Layout{"colour_420_restarts", 3, 2, 2, Scans::Restarts, 401, 299},
        Layout{"cmyk_restarts", 4, 1, 1, Scans::Restarts, 203, 301},
        Layout{"colour_420_progressive_restarts", 3, 2, 2, Scans::ProgressiveRestarts, 401, 299},
        Layout{"grey_progressive_restarts", 1, 1, 1, Scans::ProgressiveRestarts, 299, 401},
        Layout{"grey_narrow_bands", 1, 1, 1, Scans::NarrowBands, 515, 389},
        Layout{"colour_420_narrow_bands", 3, 2, 2, Scans::NarrowBands, 640, 480},
        Layout{"colour_444_narrow_bands", 3, 1, 1, Scans::NarrowBands, 333, 257},
        Layout{"cmyk_narrow_bands", 4, 1, 1, Scans::NarrowBands, 203, 301},
        Layout{"grey_transcoded", 1, 1, 1, Scans::Transcoded, 515, 389},
        Layout{"colour_420_transcoded", 3, 2, 2, Scans::Transcoded, 1001, 999},
        Layout{"colour_444_transcoded", 3, 1, 1, Scans::Transcoded, 333, 257},
        Layout{"cmyk_transcoded", 4, 1, 1, Scans::Transcoded, 203, 301}),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// Arithmetic-coded JPEGs are refused, whatever their layout, before any scan
// is decoded or any coefficient buffered: as cjpeg -arithmetic writes them,
// as hostile files laid them out (every coefficient near 2^14, some 30
// binary decisions each, and data cut short, which libjpeg reads on in zeros
// without a word), and with scans that carry no data at all.
TEST(JpegArithmeticCoding, IsRefusedBeforeAnythingIsDecoded) {
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const Layout& layout : {Layout{"grey", 1, 1, 1, Scans::Arithmetic, 389, 515},
                                 Layout{"colour_420", 3, 2, 2, Scans::Arithmetic, 333, 257},
                                 Layout{"cmyk", 4, 1, 1, Scans::Arithmetic, 203, 301},
                                 Layout{"grey_progressive", 1, 1, 1, Scans::ProgressiveArithmetic, 257, 333},
                                 Layout{"colour_420_progressive", 3, 2, 2, Scans::ProgressiveArithmetic, 640, 480},
                                 Layout{"colour_444_progressive", 3, 1, 1, Scans::ProgressiveArithmetic, 333, 257},
                                 Layout{"cmyk_progressive", 4, 1, 1, Scans::ProgressiveArithmetic, 203, 301}}) {
        inputs.emplace_back(layout.name, Encode(layout));
    }
    for (test::CoefficientJpegLayout costly : test::CostlyCoefficientLayouts(64)) {
        costly.spec.scanBytes = 100;
        inputs.emplace_back(costly.name, test::MakeCoefficientJpeg(costly.spec));
    }
    test::JpegMarkerSpec rescans;
    rescans.frame = 0xC9;
    rescans.width = rescans.height = 64;
    rescans.components = 4;
    rescans.scans = {{{0}}, {{0, 1, 2, 3}}, {{0, 1, 2, 3}}};
    inputs.emplace_back("rescans_with_no_data", test::WriteJpegMarkers(rescans));
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        Status status = Status::Ok;
        codec::JpegDecodeWork work;
        EXPECT_EQ(codec::DecodeJpeg(bytes, GetDecodePixelLimit(), &status, &work), nullptr);
        EXPECT_EQ(status, Status::NotImplemented);
        EXPECT_EQ(work.scans, 0);
        EXPECT_EQ(work.blocksBuffered, 0u);
        status = Status::Ok;
        EXPECT_EQ(LoadImageFromBytes(bytes, &status), nullptr);
        EXPECT_EQ(status, Status::NotImplemented);
    }
}

// Labelled 16384 x 16384, an arithmetic-coded JPEG reserves nothing like its
// picture (1 GiB).
TEST(JpegArithmeticCoding, IsRefusedBeforeThePictureIsAllocated) {
    if (!test::kResidentSizesMeanSomething) GTEST_SKIP() << "address space means nothing under a sanitizer";
    test::JpegMarkerSpec sequential;
    sequential.frame = 0xC9;
    sequential.width = sequential.height = 16384;
    sequential.components = 4;
    sequential.scans = {{{0, 1, 2, 3}}};
    for (const auto& [name, bytes] : {std::pair{"sequential", test::WriteJpegMarkers(sequential)},
                                      {"progressive", test::MakeJpegScanFlood(16384, 16384, true, 0)}}) {
        const long reservedKiB =
            test::ChildPeakReservedKiB([&bytes = bytes] { return LoadImageFromBytes(bytes) == nullptr; });
        ASSERT_GE(reservedKiB, 0) << name;
        EXPECT_LT(reservedKiB, 16 * 1024) << name;
    }
}

// The refusal is of the coding, not of the layout: Huffman-coded, with
// coefficients as large as Huffman codes take and data whole, each hostile
// layout decodes as libjpeg decodes it.
TEST(JpegArithmeticCoding, TheSameLayoutsHuffmanCodedDecode) {
    for (test::CoefficientJpegLayout layout : test::CostlyCoefficientLayouts(64)) {
        SCOPED_TRACE(layout.name);
        layout.spec.arithmetic = false;
        layout.spec.value = 1000;
        const Bytes bytes = test::MakeCoefficientJpeg(layout.spec);
        Status status = Status::GenericError;
        const auto decoded = codec::DecodeJpeg(bytes, GetDecodePixelLimit(), &status);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(status, Status::Ok);
        const std::vector<std::uint32_t> expected = ReferenceDecode(bytes, layout.spec.components);
        EXPECT_EQ(std::memcmp(decoded->Scan0(), expected.data(), expected.size() * 4), 0);
    }
}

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
// scan by scan: each scan is weighed as libjpeg reaches it, and the blocks it
// decodes into are those of its components, all of them in the two DC scans
// (interleaved) and one in each AC scan. The picture is 5 x 4 blocks.
TEST(JpegDecode, LibjpegsProgressiveScriptsDecodeEveryScan) {
    for (auto [components, scripted] : {std::pair{1, 6}, {3, 10}, {4, 18}}) {
        const Bytes bytes = Encode(Layout{"", components, 1, 1, Scans::Progressive, 40, 30});
        Status status = Status::GenericError;
        codec::JpegDecodeWork work;
        EXPECT_NE(codec::DecodeJpeg(bytes, GetDecodePixelLimit(), &status, &work), nullptr) << components;
        EXPECT_EQ(status, Status::Ok) << components;
        EXPECT_EQ(work.scans, scripted) << components;
        const std::uint64_t acScans = components == 1 ? 4 : scripted - 2;
        EXPECT_EQ(work.blocksBuffered, 20 * (2 * std::uint64_t(components) + acScans)) << components;
    }
}

// The work of a scan over `blocks` blocks with a band of `band` coefficients.
std::uint64_t ScanWork(std::uint64_t blocks, std::uint64_t band) { return blocks * (codec::kJpegPassWork + band); }

// A grey JPEG that repeats one of its encoder's scans decodes, repeats and all,
// to the picture of the scans its encoder wrote (libjpeg's 6 for grey) while
// the repeats keep within the work bound; one repeat more, or thousands, and it
// is refused before any scan is decoded. Arithmetic-coded, it is refused
// however few its repeats.
TEST(JpegScanWork, RepeatedScansDecodeWithinTheBoundAndAreRefusedPastIt) {
    constexpr int kScripted = 6;
    // Per block: libjpeg's grey script makes six passes that decode 191
    // coefficients (the DC twice, the rest three times); the repeated scan
    // one pass over 5.
    const std::uint64_t bound = codec::kMaxJpegWorkRatio * ScanWork(1, 64);
    const int withinBound = int((bound - ScanWork(kScripted, 0) - 191) / ScanWork(1, 5));
    ASSERT_GT(withinBound, 0);
    Status status = Status::GenericError;
    codec::JpegDecodeWork work;
    const auto normal =
        codec::DecodeJpeg(test::MakeJpegScanFlood(64, 48, false, 0), GetDecodePixelLimit(), &status, &work);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(work.scans, kScripted);

    const auto repeated = codec::DecodeJpeg(test::MakeJpegScanFlood(64, 48, false, withinBound), GetDecodePixelLimit(),
                                            &status, &work);
    ASSERT_NE(repeated, nullptr);
    EXPECT_EQ(status, Status::Ok);
    EXPECT_EQ(work.scans, kScripted + withinBound);
    EXPECT_LE(work.work, work.bound);
    EXPECT_EQ(std::memcmp(repeated->Scan0(), normal->Scan0(), 64 * 48 * 4), 0);

    struct Refused {
        bool arithmetic;
        int copies;
        Status status;
    };
    for (const auto& [arithmetic, copies, refusal] :
         {Refused{false, withinBound + 1, Status::ValueOverflow},
          Refused{false, codec::kMaxJpegScans - kScripted + 1, Status::ValueOverflow},
          Refused{false, 10000, Status::ValueOverflow}, Refused{true, 0, Status::NotImplemented},
          Refused{true, withinBound, Status::NotImplemented}, Refused{true, withinBound + 1, Status::NotImplemented},
          Refused{true, 10000, Status::NotImplemented}}) {
        SCOPED_TRACE(testing::Message() << (arithmetic ? "arithmetic, " : "huffman, ") << copies << " copies");
        work = {};
        EXPECT_EQ(codec::DecodeJpeg(test::MakeJpegScanFlood(64, 48, arithmetic, copies), GetDecodePixelLimit(), &status,
                                    &work),
                  nullptr);
        EXPECT_EQ(status, refusal);
        EXPECT_EQ(work.scans, 0);
        EXPECT_EQ(work.blocksBuffered, 0u);
    }
}

// A sequential JPEG whose first scan holds every component is decoded from
// that scan alone, and scans after it weigh nothing: libjpeg never reads
// them. A hundred more are still past the scan limit.
TEST(JpegScanWork, ScansAfterAWholeSequentialScanWeighNothing) {
    const Layout layout{"", 3, 2, 2, Scans::Baseline, 64, 48};
    const Bytes bytes = Encode(layout);
    Status status = Status::GenericError;
    codec::JpegDecodeWork work;
    const auto normal = codec::DecodeJpeg(bytes, GetDecodePixelLimit(), &status, &work);
    ASSERT_NE(normal, nullptr);
    const std::uint64_t pictureWork = work.work;

    const auto repeated = codec::DecodeJpeg(test::RepeatJpegScan(bytes, 0, 20), GetDecodePixelLimit(), &status, &work);
    ASSERT_NE(repeated, nullptr);
    EXPECT_EQ(status, Status::Ok);
    EXPECT_EQ(work.scans, 1);
    EXPECT_EQ(work.work, pictureWork);
    EXPECT_EQ(std::memcmp(repeated->Scan0(), normal->Scan0(), 64 * 48 * 4), 0);

    EXPECT_EQ(codec::DecodeJpeg(test::RepeatJpegScan(bytes, 0, codec::kMaxJpegScans), GetDecodePixelLimit(), &status),
              nullptr);
    EXPECT_EQ(status, Status::ValueOverflow);
}

// A JPEG of more scans than the limit is refused before any is decoded, even
// where they would work within the bound: DC scans of one small component of
// a 64 x 64 picture whose first is sampled 4 x 2 (8 of its 80 blocks).
TEST(JpegDecode, ScansPastTheLimitAreRefusedBeforeAnyIsDecoded) {
    auto smallComponentScans = [](int scans) {
        test::JpegMarkerSpec spec;
        spec.frame = 0xC2;
        spec.width = spec.height = 64;
        spec.lumaH = 4, spec.lumaV = 2;
        spec.scans.push_back({{0, 1, 2}, 0, 0});
        for (int i = 1; i < scans; ++i) spec.scans.push_back({{1}, 0, 0});
        return test::WriteJpegMarkers(spec);
    };
    Status status = Status::GenericError;
    codec::JpegDecodeWork work;
    EXPECT_NE(codec::DecodeJpeg(smallComponentScans(codec::kMaxJpegScans), GetDecodePixelLimit(), &status, &work),
              nullptr);
    EXPECT_EQ(status, Status::Ok);
    EXPECT_EQ(work.scans, codec::kMaxJpegScans);
    EXPECT_LE(work.work + ScanWork(8, 1), work.bound);  // a scan more of the 8 blocks of the second component

    EXPECT_EQ(codec::DecodeJpeg(smallComponentScans(codec::kMaxJpegScans + 1), GetDecodePixelLimit(), &status, &work),
              nullptr);
    EXPECT_EQ(status, Status::ValueOverflow);
    EXPECT_EQ(work.scans, 0);
}

// Layouts whose scans pass over a picture's blocks again and again, each
// block's coefficients all zero: each with as many scans as the bound lets
// through, with one more, and with as many as a hostile file had (100 or 151
// scans). Refused before decoding, a layout's scans need no data.
struct ScanFlood {
    const char* name;
    std::vector<std::uint8_t> (*make)(std::uint16_t side, int scans, bool data);
    int components;
    int hostile;      // the scans the hostile file added
    int withinBound;  // the most scans the layout may add
    bool foundAhead;  // its scans can be found before decoding
};

// Per block of each component, in units of ScanWork: rescans make a pass
// over the first component and then over all four; refinements a DC pass and
// an AC pass over each component's 63 coefficients, then refinements of
// them, component after component; hidden scans are rescans behind a marker.
const std::uint64_t kBoundPerBlock = codec::kMaxJpegWorkRatio * ScanWork(1, 64);
const ScanFlood kFloods[] = {
    {"rescans", test::MakeJpegRescans, 4, 99, int((4 * kBoundPerBlock - ScanWork(1, 64)) / ScanWork(4, 64)), true},
    {"refinements", test::MakeJpegRefinementFlood, 3, 96,
     int((3 * kBoundPerBlock - 3 * (ScanWork(1, 1) + ScanWork(1, 63))) / ScanWork(1, 63)), true},
    {"hidden_scans", [](std::uint16_t side, int scans, bool) { return test::MakeJpegHiddenScans(side, scans); }, 4, 150,
     int((4 * kBoundPerBlock - ScanWork(1, 64)) / ScanWork(4, 64)), false},
};

// The blocks a flood's first `scans` scans decode into in a picture of
// `blocks` blocks a component.
std::uint64_t FloodBlocks(const ScanFlood& flood, int scans, std::uint64_t blocks) {
    if (flood.components == 4) return blocks * (scans > 0 ? 1 + 4 * std::uint64_t(scans - 1) : 0);
    return blocks * (scans > 0 ? 3 + std::uint64_t(scans - 1) : 0);  // the DC scan covers all three
}

// However large the picture, a layout decodes as long as its scans keep within
// the bound. With one scan more, or the hostile file's many, it is refused:
// before any scan is decoded where its scans can be found ahead, and where
// they are hidden as soon as the decoder reaches the scan that would pass the
// bound, none of whose data is decoded.
TEST(JpegScanWork, LayoutsThatPassOverThePictureAgainStopAtTheBound) {
    for (const ScanFlood& flood : kFloods) {
        ASSERT_GT(flood.withinBound, 0) << flood.name;
        for (std::uint16_t side : {64, 1024}) {
            SCOPED_TRACE(std::string(flood.name) + " " + std::to_string(side));
            const std::uint64_t blocks = std::uint64_t(side / 8) * (side / 8);
            const int firstScans = flood.components == 4 ? 1 : 4;  // ahead of the ones the layout adds
            const int decodable = firstScans + flood.withinBound;
            Status status = Status::GenericError;
            codec::JpegDecodeWork work;
            EXPECT_NE(
                codec::DecodeJpeg(flood.make(side, flood.withinBound, true), GetDecodePixelLimit(), &status, &work),
                nullptr);
            EXPECT_EQ(status, Status::Ok);
            EXPECT_EQ(work.scans, decodable);
            EXPECT_LE(work.work, work.bound);
            EXPECT_EQ(work.blocksBuffered, FloodBlocks(flood, decodable, blocks));

            for (int scans : {flood.withinBound + 1, flood.hostile}) {
                SCOPED_TRACE(scans);
                work = {};
                EXPECT_EQ(codec::DecodeJpeg(flood.make(side, scans, true), GetDecodePixelLimit(), &status, &work),
                          nullptr);
                EXPECT_EQ(status, Status::ValueOverflow);
                EXPECT_LE(work.work, work.bound);
                EXPECT_EQ(work.scans, flood.foundAhead ? 0 : decodable);
                EXPECT_EQ(work.blocksBuffered, flood.foundAhead ? 0 : FloodBlocks(flood, decodable, blocks));
            }
        }
    }
}

// Refused before decoding, a 16384 x 16384 layout reserves nothing like its
// picture (1 GiB) or its coefficients (up to 2 GiB more).
TEST(JpegScanWork, LayoutsFoundAheadAreRefusedBeforeThePictureIsAllocated) {
    if (!test::kResidentSizesMeanSomething) GTEST_SKIP() << "address space means nothing under a sanitizer";
    for (const ScanFlood& flood : kFloods) {
        if (!flood.foundAhead) continue;
        const Bytes bytes = flood.make(16384, flood.hostile, false);
        const long reservedKiB = test::ChildPeakReservedKiB([&bytes] { return LoadImageFromBytes(bytes) == nullptr; });
        ASSERT_GE(reservedKiB, 0) << flood.name;
        EXPECT_LT(reservedKiB, 16 * 1024) << flood.name;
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
        codec::JpegDecodeWork work;
        EXPECT_EQ(codec::DecodeJpeg(cut, GetDecodePixelLimit(), &status, &work), nullptr);
        EXPECT_EQ(status, Status::GenericError);
        EXPECT_EQ(work.scans, 1);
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
        codec::JpegDecodeWork work;
        EXPECT_EQ(codec::DecodeJpeg(bytes, GetDecodePixelLimit(), &status, &work), nullptr) << name;
        EXPECT_EQ(status, Status::GenericError) << name;
        EXPECT_EQ(work.scans, 0) << name;
    }
}

}  // namespace
}  // namespace kelm::gfx
