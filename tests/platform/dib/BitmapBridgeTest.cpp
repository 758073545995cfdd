/*
 * Tests the conversion between gfx::Bitmap and a DIB in both directions. CreateDibFromBitmap
 * composites each layer pixel over a background colour and produces an opaque DIB. CopyDibToBitmap
 * copies a DIB back into a bitmap, converting other pixel layouts to opaque ARGB and filling only
 * the area the two share.
 */
#include "platform/dib/BitmapBridge.h"

#include <gtest/gtest.h>

#include "platform/gfx/Compositor.h"
#include "tests/platform/dib/DibTestSupport.h"

namespace kelm::dib {
namespace {

TEST(BitmapBridge, CompositesOverTheBackgroundAndWritesBackOpaque) {
    auto layer = gfx::Bitmap::Create(4, 2);
    layer->SetPixel(0, 0, 0x00FFFFFF);  // no ink: the background shows
    layer->SetPixel(1, 0, 0xFF102030);  // ink
    layer->SetPixel(2, 0, 0x80FF0000);  // half ink
    // The background 0x2000FF00 is expected back as 0xFF00FF00, so its own alpha is ignored. The
    // transparent pixel at column 0 and every pixel never set show that colour.
    auto dib = CreateDibFromBitmap(*layer, 0x2000FF00);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->Width(), 4);
    EXPECT_EQ(dib->Height(), 2);
    const auto* row = reinterpret_cast<const gfx::ARGB*>(dib->TopRow(0));
    EXPECT_EQ(row[0], 0xFF00FF00u);
    EXPECT_EQ(row[1], 0xFF102030u);
    EXPECT_EQ(row[2], gfx::BlendOver(0xFF00FF00u, 0x80FF0000u));
    EXPECT_EQ(reinterpret_cast<const gfx::ARGB*>(dib->TopRow(1))[3], 0xFF00FF00u);

    auto back = gfx::Bitmap::Create(4, 2);
    ASSERT_TRUE(CopyDibToBitmap(*dib, *back));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(back->Row(0)[x], row[x]) << x;
}

TEST(BitmapBridge, CopiesOtherLayoutsAsOpaqueColours) {
    auto ddb = CreateBitmap(3, 2, 1, 16);
    ddb->TopRow(1)[2] = 0x00;
    // Bytes 2 and 3 of top row 1 form pixel 1 as the little-endian 16-bit value 0x7C00, which sets
    // all five red bits. It is expected back as opaque red at Row(1)[1].
    ddb->TopRow(1)[3] = 0x7C;  // red in 5-5-5
    // The source is 3 by 2 and the target 2 by 3, so only columns 0-1 of rows 0-1 are copied, and
    // row 2 keeps 0x12345678.
    auto target = gfx::Bitmap::Create(2, 3);  // shares 2 x 2 with the source
    target->SetPixel(0, 2, 0x12345678);
    ASSERT_TRUE(CopyDibToBitmap(*ddb, *target));
    EXPECT_EQ(target->Row(1)[1], 0xFFFF0000u);
    EXPECT_EQ(target->Row(0)[0], 0xFF000000u);
    EXPECT_EQ(target->Row(2)[0], 0x12345678u);
}

}  // namespace
}  // namespace kelm::dib
