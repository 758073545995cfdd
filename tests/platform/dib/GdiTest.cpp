/*
 * Tests the GDI-style functions of Gdi.h. It creates DIB sections and device bitmaps, describes
 * them through GetObjectW, converts rows between layouts with GetDIBits and SetDIBits, and reads a
 * section's colour table. The tests also fix which headers are refused, and with which error code.
 */
#include "platform/dib/Gdi.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/dib/DibTestSupport.h"

namespace kelm::dib {
namespace {

using testing::InfoBlock;
using testing::MakeInfo;

TEST(Gdi, SectionsDescribeThemselves) {
    InfoBlock info = MakeInfo(5, 3, 16, BI_BITFIELDS);
    info.after[0] = 0xF800;
    info.after[1] = 0x07E0;
    info.after[2] = 0x001F;
    auto section = CreateDIBSection(info.Info(), DIB_RGB_COLORS);
    ASSERT_TRUE(section);
    DIBSECTION ds;
    // Given room for a DIBSECTION, a section fills it all. 5 pixels of 2 bytes take 10 bytes,
    // padded to 12, so three rows make an image of 36.
    ASSERT_EQ(GetObjectW(section.get(), sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
    EXPECT_EQ(ds.dsBm.bmWidth, 5);
    EXPECT_EQ(ds.dsBm.bmHeight, 3);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 12);
    EXPECT_EQ(ds.dsBm.bmBits, section->Bits());
    EXPECT_EQ(ds.dsBmih.biSizeImage, 36u);
    EXPECT_EQ(ds.dsBitfields[0], 0xF800u);
    BITMAP bm;
    EXPECT_EQ(GetObjectW(section.get(), sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));

    auto ddb = CreateBitmap(5, 3, 1, 24);
    // A device bitmap fills only the BITMAP part, even with room for more. Its 15-byte rows are
    // padded to an even 16.
    ASSERT_EQ(GetObjectW(ddb.get(), sizeof(ds), &ds), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 16);  // padded to 2 bytes
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 24);
    EXPECT_EQ(GetObjectW(nullptr, sizeof(ds), &ds), 0);
}

TEST(Gdi, BadHeadersAreRefusedBeforeAllocating) {
    struct Case {
        int width, height;
        unsigned bits;
        std::uint32_t compression;
    };
    // Refused: zero sizes, 7 bits, RLE8, bit fields at 24 bits, a width whose row overflows, and
    // 70000 squared pixels.
    const Case cases[] = {
        {0, 1, 32, BI_RGB},     {1, 0, 32, BI_RGB},         {1, 1, 7, BI_RGB},
        {4, 4, 8, BI_RLE8},     {4, 4, 24, BI_BITFIELDS},   {0x7FFFFFFF, 2, 32, BI_RGB},
        {70000, 70000, 32, BI_RGB},
    };
    for (const Case& c : cases) {
        InfoBlock info = MakeInfo(c.width, c.height, c.bits, c.compression);
        SetLastError(0);
        EXPECT_FALSE(CreateDIBSection(info.Info(), DIB_RGB_COLORS)) << c.width << "x" << c.height;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_FALSE(CreateBitmap(4, 4, 1, 8));
    EXPECT_FALSE(CreateBitmap(4, 4, 2, 16));
}

TEST(Gdi, ReadsAndWritesRowsInAnotherLayout) {
    // A top-down 24-bit section read as a bottom-up 16-bit 5-6-5 DIB and back.
    InfoBlock info = MakeInfo(3, -2, 24);
    auto section = CreateDIBSection(info.Info(), DIB_RGB_COLORS);
    const std::uint8_t top[9] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};  // blue, green, red
    std::copy(top, top + 9, section->TopRow(0));

    InfoBlock asked = MakeInfo(3, 2, 16, BI_BITFIELDS);
    asked.after[0] = 0xF800;
    asked.after[1] = 0x07E0;
    asked.after[2] = 0x001F;
    // With no buffer, only the header is filled in. 3 pixels of 2 bytes become 8 per row, so two
    // rows take 16, and the call still reports 2 lines.
    ASSERT_EQ(GetDIBits(section.get(), 0, 2, nullptr, asked.Info(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(asked.header.biSizeImage, 16u);
    std::vector<std::uint16_t> rows(8, 0xAAAA);
    // Each row takes 4 uint16 values, so rows[4..6] is the second stored row, which is the top
    // one.
    ASSERT_EQ(GetDIBits(section.get(), 0, 2, rows.data(), asked.Info(), DIB_RGB_COLORS), 2);
    // Bottom-up: the second stored row is the top one.
    EXPECT_EQ(rows[4], 0x001F);
    EXPECT_EQ(rows[5], 0x07E0);
    EXPECT_EQ(rows[6], 0xF800);
    // rows[0] is the bottom-left pixel, which the test never wrote.
    EXPECT_EQ(rows[0], 0);

    // Only the scan lines asked for.
    std::vector<std::uint16_t> one(4, 0);
    ASSERT_EQ(GetDIBits(section.get(), 1, 5, one.data(), asked.Info(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(one[2], 0xF800);

    rows[0] = 0xFFFF;  // bottom-left white
    // The white bottom-left pixel reaches the bottom row's first three bytes, and the top row's
    // red byte stays.
    ASSERT_EQ(SetDIBits(section.get(), 0, 2, rows.data(), asked.Info(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(section->TopRow(1)[0], 0xFF);
    EXPECT_EQ(section->TopRow(1)[2], 0xFF);
    EXPECT_EQ(section->TopRow(0)[8], 0xFF);

    InfoBlock wrongSize = MakeInfo(4, 2, 16, BI_BITFIELDS);
    // A width of 4 does not match the 3-pixel section, so nothing is converted.
    EXPECT_EQ(GetDIBits(section.get(), 0, 2, rows.data(), wrongSize.Info(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(nullptr, 0, 2, rows.data(), asked.Info(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Gdi, PaletteSectionsHandTheirTableOn) {
    InfoBlock info = MakeInfo(4, 1, 4);
    testing::GreyTable(info);
    auto section = CreateDIBSection(info.Info(), DIB_RGB_COLORS);
    section->Bits()[0] = 0x0F;
    RGBQUAD table[16];
    // Starting at entry 14, only 2 of the 16 entries asked for remain, copied to table[0] and
    // table[1]. Entry 15 of the grey ramp is white.
    EXPECT_EQ(GetDIBColorTable(section.get(), 14, 16, table), 2u);
    EXPECT_EQ(table[1].rgbRed, 0xFF);

    // Read as 32 bits, indices become colours.
    InfoBlock asked = MakeInfo(4, -1, 32);
    std::uint32_t row[4] = {};
    // Byte 0x0F holds index 0 in its high nibble for the leftmost pixel and index 15 next, which
    // read as black and white.
    ASSERT_EQ(GetDIBits(section.get(), 0, 1, row, asked.Info(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(row[0], 0x000000u);
    EXPECT_EQ(row[1], 0xFFFFFFu);
}

}  // namespace
}  // namespace kelm::dib
