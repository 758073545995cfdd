/*
 * Tests CDibData, which takes a DIB from a bitmap, or attaches straight to a DIB section. It reads
 * and writes raw pixel values with row 0 at the top, fills horizontal runs, scans a row for runs
 * of a value, converts colours to pixel values and writes the pixels back. A parameterised test
 * runs the listed depths in both row orders. The other tests cover colour conversion, edge cases
 * of runs and scans, refusals and their error codes, device bitmaps, attached sections and the
 * header arithmetic of ComputeLayout.
 */
#include "platform/dib/CDibData.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

#include "tests/platform/dib/DibTestSupport.h"

namespace kelm::dib {
namespace {

using testing::InfoBlock;
using testing::MakeInfo;
using testing::PackPixel;

// One case of the depth test: the bits per pixel, and whether the header asks for top-down rows
// through a negative height.
struct DepthCase {
    unsigned bits;
    bool topDown;
};

// Test lists print the case: without this they print its bytes, padding and all.
void PrintTo(const DepthCase& depth, std::ostream* out) {
    *out << depth.bits << (depth.topDown ? " bits top-down" : " bits bottom-up");
}

class CDibDataDepthTest : public ::testing::TestWithParam<DepthCase> {};

// Values of a pattern that fit the depth (at 32 bits, the colour bits only).
std::uint32_t Pattern(int x, int y, unsigned bits) {
    // Mixes x and y so that neighbouring pixels and rows differ, repeats the sum in all four bytes
    // and adds an offset. For example, x=1, y=0 gives 0x07070707 + 0x00A53C00 = 0x07AC4307, which
    // is 7 at 4 bits.
    const std::uint32_t v = static_cast<std::uint32_t>(x * 7 + y * 13 + x * y) * 0x01010101u + 0x00A53C00u;
    // At 32 bits the fourth byte is masked off because the test stores 0xFF there separately and
    // expects GetPixel to leave it out.
    if (bits == 32) return v & 0x00FFFFFFu;
    if (bits == 24) return v & 0x00FFFFFFu;
    // Below 24 bits the mask is the depth's whole value range, e.g. 3 at 2 bits and 0xFFFF at 16
    // bits.
    return v & ((1u << bits) - 1);
}

TEST_P(CDibDataDepthTest, ReadsWritesAndScansEveryDepthInEitherRowOrder) {
    const auto [bits, topDown] = GetParam();
    constexpr int kWidth = 21, kHeight = 5;
    InfoBlock info = MakeInfo(kWidth, topDown ? -kHeight : kHeight, bits);
    // Palette depths need a colour table, and the grey ramp gives each index its own colour.
    if (bits <= 8) testing::GreyTable(info);
    auto section = CreateDIBSection(info.Info(), DIB_RGB_COLORS);
    ASSERT_TRUE(section);
    const std::size_t rowBytes = static_cast<std::size_t>(section->RowBytes());
    for (int y = 0; y < kHeight; ++y) {
        // Stored order by hand, so that row order is checked independently.
        std::uint8_t* stored = section->Bits() + rowBytes * (topDown ? y : kHeight - 1 - y);
        // At 32 bits the stored pixel gets 0xFF in its fourth byte, while the expected value from
        // Pattern keeps that byte zero.
        for (int x = 0; x < kWidth; ++x) PackPixel(stored, x, bits, Pattern(x, y, bits) | (bits == 32 ? 0xFF000000u : 0));
    }

    CDibData dib;
    ASSERT_TRUE(dib.CreateFromBitmap(section.get()));
    EXPECT_EQ(dib.GetBitsPerPixel(), bits);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(dib.GetPixel(x, y), Pattern(x, y, bits)) << x << "," << y;

    // A run over partial bytes at both ends, a single pixel, then the scans.
    const std::uint32_t value = Pattern(3, 0, bits) == 1 ? 0 : 1;
    // The ends 13 and 3 are given in reverse, and columns 3 to 13 of row 2 are expected filled. At
    // 1, 2 and 4 bits both ends share a byte with pixels that must stay as they were. The value is
    // 0 or 1, which fits every depth including 1 bit.
    ASSERT_TRUE(dib.FillSpan(13, 3, 2, value));
    // Column 20 of row 4 is the very last pixel. At 1 bit it lies in the third byte of the row,
    // followed by padding bits.
    ASSERT_TRUE(dib.SetPixel(20, 4, value));
    for (int x = 0; x < kWidth; ++x) {
        const std::uint32_t expected = x >= 3 && x <= 13 ? value : Pattern(x, 2, bits);
        ASSERT_EQ(dib.GetPixel(x, 2), expected) << x;
    }
    // A rightward scan returns the first column whose pixel differs. That is 14 unless the
    // untouched column 14 happens to equal value.
    EXPECT_EQ(dib.ScanRightWhileEqual(5, 2, kWidth - 1, value), Pattern(14, 2, bits) == value ? 15 : 14);
    // Leftward, the result is the first differing column to the left of the run: 2, unless column
    // 2 equals value.
    EXPECT_EQ(dib.ScanLeftWhileEqual(10, 2, 0, value), Pattern(2, 2, bits) == value ? 1 : 2);
    int firstEqual = 0;
    while (firstEqual < kWidth && dib.GetPixel(firstEqual, 2) != value) ++firstEqual;
    // firstEqual is found pixel by pixel with GetPixel, as a reference that does not depend on the
    // scan code.
    EXPECT_EQ(dib.ScanRightWhileNotEqual(0, 2, kWidth - 1, value), firstEqual);
    // When every pixel up to the limit matches, the scan returns one past the limit, here 9.
    EXPECT_EQ(dib.ScanRightWhileEqual(3, 2, 8, value), 9);  // all equal up to the limit

    // Written back, the bitmap holds the same picture.
    ASSERT_TRUE(dib.WriteToBitmap(section.get()));
    // A fresh object reading the section checks what WriteToBitmap stored, independently of the
    // first object's own pixels.
    CDibData again;
    ASSERT_TRUE(again.CreateFromBitmap(section.get()));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(again.GetPixel(x, y), dib.GetPixel(x, y)) << x << "," << y;
}

// Each depth appears at least once. 1, 8, 24 and 32 bits run in both row orders, 2 bits only
// top-down, and 4 and 16 only bottom-up.
INSTANTIATE_TEST_SUITE_P(Depths, CDibDataDepthTest,
                         ::testing::Values(DepthCase{1, true}, DepthCase{1, false}, DepthCase{2, true},
                                           DepthCase{4, false}, DepthCase{8, true}, DepthCase{8, false},
                                           DepthCase{16, false}, DepthCase{24, true}, DepthCase{24, false},
                                           DepthCase{32, true}, DepthCase{32, false}),
                         [](const ::testing::TestParamInfo<DepthCase>& info) {
                             // Names come out as, e.g., 8BitsTopDown. gtest requires parameter
                             // names to be unique and made of letters, digits and underscores.
                             return std::to_string(info.param.bits) + (info.param.topDown ? "BitsTopDown" : "BitsBottomUp");
                         });

// Builds a section of any depth. When masks are given, their three 32-bit values (12 bytes) are
// copied after the header; palette depths get the grey ramp.
std::unique_ptr<GdiBitmap> Section(int width, int height, unsigned bits, std::uint32_t compression = BI_RGB,
                                   const std::uint32_t* masks = nullptr) {
    InfoBlock info = MakeInfo(width, height, bits, compression);
    if (masks) std::memcpy(info.after, masks, 12);
    if (bits <= 8) testing::GreyTable(info);
    return CreateDIBSection(info.Info(), DIB_RGB_COLORS);
}

TEST(CDibData, ColorToPixelFollowsTheDepth) {
    struct Case {
        unsigned bits;
        std::uint32_t compression;
        std::uint32_t masks[3];
        std::uint32_t colour;  // 0x00BBGGRR
        // The pixel is in the DIB's own layout. At 32 and 24 bits with BI_RGB, red and blue swap
        // places, so colour 0x00332211 becomes pixel 0x00112233. The byte-reversed 32-bit masks
        // leave it unchanged.
        std::uint32_t pixel;
    };
    // For 16-bit BI_RGB (5-5-5), red 0x08>>3=1 goes in bits 10-14, green 0x80>>3=16 in bits 5-9
    // and blue 0xFF>>3=31 in bits 0-4. With 5-6-5 masks, green keeps six bits (0x80>>2=32) and red
    // moves up to bit 11.
    const Case cases[] = {
        {32, BI_RGB, {}, 0x00332211, 0x00112233},
        {24, BI_RGB, {}, 0x00332211, 0x00112233},
        {16, BI_RGB, {}, 0x00FF8008, (1u << 10) | (16u << 5) | 31u},
        {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0x00FF8008, (1u << 11) | (32u << 5) | 31u},
        {32, BI_BITFIELDS, {0x0000FF, 0x00FF00, 0xFF0000}, 0x00332211, 0x00332211},
        {8, BI_RGB, {}, 0x00808080, 128},  // the grey ramp's own entry
        {8, BI_RGB, {}, 0x00010203, 2},    // nearest by the sum of differences
        {1, BI_RGB, {}, 0x00C0C0C0, 1},
        {1, BI_RGB, {}, 0x00404040, 0},
        {32, BI_RGB, {}, 0xFFFFFFFF, CDibData::kNoValue},
    };
    // The grey ramp holds 0x808080 at index 128. For 0x00010203, entry 2 differs by 1+0+1=2 while
    // entries 1 and 3 differ by 3, so 2 is nearest. At 1 bit, 0xC0 grey is nearer white and 0x40
    // nearer black. A nonzero top byte gives kNoValue.
    for (const Case& c : cases) {
        // Each case takes a new CDibData, because an attached object refuses a second bitmap.
        auto section = Section(4, 2, c.bits, c.compression, c.masks);
        ASSERT_TRUE(section);
        CDibData dib;
        ASSERT_TRUE(dib.CreateFromBitmap(section.get()));
        EXPECT_EQ(dib.ColorToPixel(c.colour), c.pixel) << c.bits << " bits, colour " << std::hex << c.colour;
    }
}

TEST(CDibData, WhiteIsAColourAndWrittenPixelsAreOpaque) {
    // Opaque white reads as its colour bits, never as "no value"; a written
    // pixel reads back as written and carries 0xFF in its fourth byte.
    auto section = testing::Section32(3, 1, {0xFFFFFF, 0xFFFFFF, 0x000000});
    CDibData dib;
    ASSERT_TRUE(dib.CreateFromBitmap(section.get()));
    // GetPixel leaves out the stored 0xFF byte, so opaque white reads 0x00FFFFFF and stays
    // distinct from kNoValue.
    EXPECT_EQ(dib.GetPixel(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(dib.ColorToPixel(0x00FFFFFF), dib.GetPixel(0, 0));
    // Columns 0 and 1 are white and column 2 black, so the scan stops at 2.
    EXPECT_EQ(dib.ScanRightWhileEqual(0, 0, 2, 0x00FFFFFF), 2);
    // Column 3 lies past the 3-pixel row.
    EXPECT_EQ(dib.GetPixel(3, 0), CDibData::kNoValue);

    const std::uint32_t pixel = dib.ColorToPixel(0x00332211);
    ASSERT_TRUE(dib.SetPixel(2, 0, pixel));
    ASSERT_TRUE(dib.FillSpan(0, 1, 0, pixel));
    EXPECT_EQ(dib.GetPixel(2, 0), 0x00112233u);
    ASSERT_TRUE(dib.WriteToBitmap(section.get()));
    const auto* row = reinterpret_cast<const std::uint32_t*>(section->TopRow(0));
    // All three stored pixels, two from the fill and one from SetPixel, are expected with 0xFF in
    // the top byte after the write.
    for (int x = 0; x < 3; ++x) EXPECT_EQ(row[x], 0xFF112233u) << x;
}

TEST(CDibData, EdgeCasesOfRunsAndScans) {
    auto section = testing::Section32(8, 2, std::vector<std::uint32_t>(16, 0x0000FF));
    CDibData dib;
    ASSERT_TRUE(dib.CreateFromBitmap(section.get()));
    const std::uint32_t blue = 0x0000FF, red = 0xFF0000;
    EXPECT_EQ(dib.ScanRightWhileEqual(2, 0, 7, blue), 8);    // equal to the last column: the width
    // Nothing differs from column 7 down to the limit 0, so the result is -1, one past the limit
    // on the left.
    EXPECT_EQ(dib.ScanLeftWhileEqual(7, 0, 0, blue), -1);
    ASSERT_TRUE(dib.FillSpan(5, 2, 0, red));                 // ends swapped
    EXPECT_EQ(dib.ScanLeftWhileEqual(3, 0, 0, blue), 3);     // starting on a differing pixel
    // From column 2 the red run covers columns 2-5, and blue returns at 6.
    EXPECT_EQ(dib.ScanRightWhileNotEqual(2, 0, 7, blue), 6);
    EXPECT_EQ(dib.ScanRightWhileNotEqual(2, 0, 4, blue), 5);  // none within the limit
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dib.GetPixel(x, 0), x >= 2 && x <= 5 ? red : blue) << x;
    // Columns 0 and 1 of row 1 are filled and column 2 is left alone.
    ASSERT_TRUE(dib.FillSpan(-3, 1, 1, red));                // clamped to column 0
    EXPECT_EQ(dib.GetPixel(0, 1), red);
    EXPECT_EQ(dib.GetPixel(2, 1), blue);

    // Refusals: both ends outside, no value, a row outside, arguments outside.
    EXPECT_FALSE(dib.FillSpan(-5, -1, 0, red));
    // Both ends lie past the last column, 7.
    EXPECT_FALSE(dib.FillSpan(8, 12, 0, red));
    EXPECT_FALSE(dib.FillSpan(0, 3, 0, CDibData::kNoValue));
    // Row 2 lies outside the 2-row DIB.
    EXPECT_FALSE(dib.FillSpan(0, 3, 2, red));
    EXPECT_FALSE(dib.SetPixel(8, 0, red));
    // Refused scans return one past the limit, 8 here, even though row 0 holds red at columns 2-5.
    EXPECT_EQ(dib.ScanRightWhileEqual(-1, 0, 7, blue), 8);
    // A limit of 8 lies past the width, so the scan returns 9.
    EXPECT_EQ(dib.ScanRightWhileEqual(0, 0, 8, blue), 9);
    // Refused leftward scans return the limit minus one.
    EXPECT_EQ(dib.ScanLeftWhileEqual(7, 2, 0, blue), -1);
    EXPECT_EQ(dib.ScanLeftWhileEqual(7, 0, 0, CDibData::kNoValue), -1);
}

TEST(CDibData, BottomUpRowZeroIsTheLastStoredRow) {
    auto section = Section(2, 3, 32);
    // The default positive height makes this section bottom-up. Each row holds two 32-bit pixels,
    // so stored[4] opens stored row 2.
    auto* stored = reinterpret_cast<std::uint32_t*>(section->Bits());
    stored[0] = 0xFF010203;  // first stored row: the bottom one
    stored[4] = 0xFF0A0B0C;  // last stored row: the top one
    CDibData dib;
    ASSERT_TRUE(dib.CreateFromBitmap(section.get()));
    // Row 0 is the last stored row, read without its 0xFF byte.
    EXPECT_EQ(dib.GetPixel(0, 0), 0x000A0B0Cu);
    EXPECT_EQ(dib.GetPixel(0, 2), 0x00010203u);
}

TEST(CDibData, FailuresChangeNothingAndSetTheLastError) {
    CDibData dib;
    // Clearing the error first means the code checked afterwards comes from the failed call.
    SetLastError(0);
    EXPECT_FALSE(dib.CreateFromBitmap(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(dib.IsAttached());
    // Before any successful attach, every access refuses, and the scans return one past their
    // limits (4 and -1).
    EXPECT_EQ(dib.GetPixel(0, 0), CDibData::kNoValue);
    EXPECT_FALSE(dib.SetPixel(0, 0, 1));
    EXPECT_FALSE(dib.FillSpan(0, 1, 0, 1));
    EXPECT_EQ(dib.ScanRightWhileEqual(0, 0, 3, 1), 4);
    EXPECT_EQ(dib.ScanLeftWhileEqual(3, 0, 0, 1), -1);
    EXPECT_FALSE(dib.WriteToBitmap(nullptr));

    auto section = Section(4, 4, 32);
    ASSERT_TRUE(dib.CreateFromBitmap(section.get()));
    // A second CreateFromBitmap is refused with ERROR_ALREADY_INITIALIZED, and the first DIB
    // stays, still 4 wide.
    EXPECT_FALSE(dib.CreateFromBitmap(section.get()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_INITIALIZED);
    EXPECT_EQ(dib.GetWidth(), 4);
    // Release detaches the object, after which a new bitmap is accepted.
    dib.Release();
    EXPECT_FALSE(dib.IsAttached());
    EXPECT_TRUE(dib.CreateFromBitmap(section.get()));  // takes a new DIB after a release
}

TEST(CDibData, DeviceDependentBitmapsGetAHeaderOfTheirOwn) {
    // 16 and 32 bits get bit-field masks; monochrome gets its two colours.
    auto deep = CreateBitmap(5, 3, 1, 16);
    CDibData dib;
    ASSERT_TRUE(dib.CreateFromBitmap(deep.get()));
    // A 16-bit device bitmap gets 5-5-5 masks, so full red becomes 0x7C00.
    EXPECT_EQ(dib.ColorToPixel(0x000000FF), 0x7C00u);
    ASSERT_TRUE(dib.SetPixel(4, 2, 0x7C00));
    ASSERT_TRUE(dib.WriteToBitmap(deep.get()));
    // Pixel 4 at two bytes each starts at byte 8, low byte first.
    EXPECT_EQ(deep->TopRow(2)[8] | (deep->TopRow(2)[9] << 8), 0x7C00);

    auto mono = CreateBitmap(10, 2, 1, 1);
    CDibData bw;
    ASSERT_TRUE(bw.CreateFromBitmap(mono.get()));
    EXPECT_EQ(bw.ColorToPixel(0x00FFFFFF), 1u);
    // Fills columns 1-9 of row 1 with index 1, which ColorToPixel maps white to.
    ASSERT_TRUE(bw.FillSpan(1, 9, 1, 1));
    ASSERT_TRUE(bw.WriteToBitmap(mono.get()));
    // The leftmost pixel takes the high bit. Columns 1-7 give 0x7F in the first byte, and columns
    // 8-9 give the top two bits of the second, 0xC0.
    EXPECT_EQ(mono->TopRow(1)[0], 0x7F);
    EXPECT_EQ(mono->TopRow(1)[1], 0xC0);
    EXPECT_EQ(mono->TopRow(0)[0], 0x00);
}

TEST(CDibData, LayoutArithmeticAndItsLimits) {
    struct Case {
        int width, height;
        unsigned planes, bits;
        std::uint32_t compression, sizeImage, colorsUsed;
        bool valid;
        unsigned depth;
        std::uint64_t rowBytes, bitsOffset, totalBytes;
    };
    // Rows are padded to 4 bytes: 3 pixels of 24 bits (9 bytes) become 12, and 33 pixels of 1 bit
    // (5 bytes) become 8. An 8-bit table takes 256×4=1024 bytes. 3 bits round up to 4, giving a
    // 16-entry table of 64 bytes. Two planes of 8 bits count as 16 bits, with no table. BITFIELDS
    // adds 12 bytes of masks. A header image size of 100 replaces the computed 64.
    const Case cases[] = {
        {3, 2, 1, 32, BI_RGB, 0, 0, true, 32, 12, 40, 40 + 24},
        {3, -2, 1, 24, BI_RGB, 0, 0, true, 24, 12, 40, 40 + 24},
        {5, 1, 1, 8, BI_RGB, 0, 0, true, 8, 8, 40 + 1024, 40 + 1024 + 8},
        {5, 1, 1, 8, BI_RGB, 0, 16, true, 8, 8, 40 + 64, 40 + 1024 + 8},      // table space stays 2^bits
        {33, 1, 1, 1, BI_RGB, 0, 0, true, 1, 8, 40 + 8, 40 + 8 + 8},
        {3, 1, 1, 3, BI_RGB, 0, 0, true, 4, 4, 40 + 64, 40 + 64 + 4},         // 3 bits round up to 4
        {3, 1, 2, 8, BI_RGB, 0, 0, true, 16, 8, 40, 48},                      // planes times bits
        {4, 4, 1, 16, BI_BITFIELDS, 0, 0, true, 16, 8, 52, 52 + 32},
        {4, 4, 1, 32, BI_RGB, 100, 0, true, 32, 16, 40, 140},                 // the header's image size
        {0, 4, 1, 32, BI_RGB, 0, 0, false, 0, 0, 0, 0},
        {4, 0, 1, 32, BI_RGB, 0, 0, false, 0, 0, 0, 0},
        {4, 4, 1, 33, BI_RGB, 0, 0, false, 0, 0, 0, 0},
        {4, 4, 1, 8, BI_RGB, 0, 257, false, 0, 0, 0, 0},
        {std::numeric_limits<int>::max(), 4, 1, 32, BI_RGB, 0, 0, false, 0, 0, 0, 0},
        {65536, 65536, 1, 32, BI_RGB, 0, 0, false, 0, 0, 0, 0},
        {4, std::numeric_limits<int>::min(), 1, 32, BI_RGB, 0, 0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER h;
        h.biSize = 40;
        h.biWidth = c.width;
        h.biHeight = c.height;
        h.biPlanes = static_cast<std::uint16_t>(c.planes);
        h.biBitCount = static_cast<std::uint16_t>(c.bits);
        h.biCompression = c.compression;
        h.biSizeImage = c.sizeImage;
        h.biClrUsed = c.colorsUsed;
        // ComputeLayout works from the header alone. BitsPointer is expected bitsOffset bytes past
        // the header, or null when the layout is invalid.
        const CDibData::Layout layout = CDibData::ComputeLayout(h);
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " " << c.planes << "x" << c.bits);
        ASSERT_EQ(layout.valid, c.valid);
        // Expected invalid: a zero width or height, 33 bits, 257 colours at 8 bits, a row of
        // INT_MAX pixels, 65536×65536 pixels of 4 bytes, and a height of INT_MIN, which has no
        // positive counterpart.
        if (!c.valid) {
            EXPECT_EQ(CDibData::BitsPointer(&h), nullptr);
            continue;
        }
        EXPECT_EQ(layout.bitsPerPixel, c.depth);
        EXPECT_EQ(layout.rowBytes, c.rowBytes);
        EXPECT_EQ(layout.bitsOffset, c.bitsOffset);
        EXPECT_EQ(layout.totalBytes, c.totalBytes);
        EXPECT_EQ(CDibData::BitsPointer(&h), reinterpret_cast<std::uint8_t*>(&h) + c.bitsOffset);
    }
}

TEST(CDibData, AttachedToASectionItWritesIntoTheSectionAtOnce) {
    auto section = testing::Section32(4, 2, std::vector<std::uint32_t>(8, 0x000000));
    CDibData dib;
    // Once attached, the object works on the section's own pixels. The fill shows up in the
    // section before any write, with 0xFF in the top byte.
    ASSERT_TRUE(dib.AttachToSection(section.get()));
    ASSERT_TRUE(dib.FillSpan(1, 2, 1, 0x00ABCDEF));
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(section->TopRow(1))[2], 0xFFABCDEFu);
    EXPECT_TRUE(dib.WriteToBitmap(section.get()));

    // Written to another bitmap, the pixels are copied as from a copy.
    auto other = testing::Section32(4, 2, std::vector<std::uint32_t>(8, 0x111111));
    ASSERT_TRUE(dib.WriteToBitmap(other.get()));
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(other->TopRow(1))[1], 0xFFABCDEFu);

    // A second attach is refused while attached, as with CreateFromBitmap.
    EXPECT_FALSE(dib.AttachToSection(section.get()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_INITIALIZED);
    dib.Release();
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(section->TopRow(1))[1], 0xFFABCDEFu);  // the section keeps its pixels
    auto ddb = CreateBitmap(2, 2, 1, 32);
    // A device bitmap is not a section and cannot be attached, and neither can null.
    EXPECT_FALSE(dib.AttachToSection(ddb.get()));
    EXPECT_FALSE(dib.AttachToSection(nullptr));
}

}  // namespace
}  // namespace kelm::dib
