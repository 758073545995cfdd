/*
 * Tests gfx::Bitmap, a 32-bit ARGB pixel buffer whose rows lie Stride bytes apart, each pixel
 * stored as B, G, R, A. It covers the size limits on creation and exact per-pixel reads and
 * writes. It also covers LockBits and UnlockBits in place, through a caller's buffer, and as
 * 24-bit RGB. Clone is checked along with ContentVersion, a number that changes with every access
 * that could write the pixels and stays put for reads.
 */
#include "platform/gfx/Bitmap.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace kelm::gfx {
namespace {

TEST(Bitmap, CreationRefusesBadSizes) {
    EXPECT_EQ(Bitmap::Create(0, 10), nullptr);
    EXPECT_EQ(Bitmap::Create(10, -1), nullptr);
    EXPECT_EQ(Bitmap::Create(INT_MAX, 2), nullptr);       // row bytes overflow 32 bits
    EXPECT_EQ(Bitmap::Create(100000, 100000), nullptr);  // 40 GB
    auto bitmap = Bitmap::Create(3, 2);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 3);
    EXPECT_EQ(bitmap->GetHeight(), 2);
    // 3 pixels of 4 bytes give a stride of 12.
    EXPECT_EQ(bitmap->Stride(), 12);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(bitmap->Row(y)[x], 0u);
}

TEST(Bitmap, PixelsKeepEveryValueIncludingTransparentWhite) {
    auto bitmap = Bitmap::Create(4, 4);
    // Each value reads back unchanged, including transparent white and low-alpha colours.
    for (ARGB value : {0x00FFFFFFu, 0x80402010u, 0x00000001u, 0xFFFFFFFFu}) {
        ASSERT_EQ(bitmap->SetPixel(3, 2, value), Status::Ok);
        ARGB read = 0;
        ASSERT_EQ(bitmap->GetPixel(3, 2, &read), Status::Ok);
        EXPECT_EQ(read, value);
    }
    // Bytes lie as B, G, R, A.
    bitmap->SetPixel(0, 0, 0x11223344u);
    const std::uint8_t* bytes = bitmap->Scan0();
    EXPECT_EQ(bytes[0], 0x44);
    EXPECT_EQ(bytes[1], 0x33);
    EXPECT_EQ(bytes[2], 0x22);
    EXPECT_EQ(bytes[3], 0x11);

    ARGB out = 7;
    // Out-of-range coordinates and a null output give InvalidParameter and leave out at 7.
    EXPECT_EQ(bitmap->GetPixel(4, 0, &out), Status::InvalidParameter);
    EXPECT_EQ(bitmap->GetPixel(-1, 0, &out), Status::InvalidParameter);
    EXPECT_EQ(bitmap->GetPixel(0, 0, nullptr), Status::InvalidParameter);
    EXPECT_EQ(bitmap->SetPixel(0, 4, 1), Status::InvalidParameter);
    EXPECT_EQ(out, 7u);
}

class BitmapLock : public ::testing::Test {
protected:
    void SetUp() override {
        bitmap = Bitmap::Create(5, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) bitmap->SetPixel(x, y, MakeARGB(0x80 + x, 10 * x, 10 * y, x + y));
    }
    std::unique_ptr<Bitmap> bitmap;
};

TEST_F(BitmapLock, UserBufferReadsAndWritesBack) {
    std::vector<ARGB> buffer(2 * 3, 0);
    BitmapData data;
    data.Scan0 = buffer.data();
    data.Stride = 2 * 4;
    // With UserInputBuf, the lock fills the caller's buffer at data.Scan0 using the caller's
    // Stride. With Write, the buffer is copied back at the unlock.
    const unsigned flags = ImageLockModeRead | ImageLockModeWrite | ImageLockModeUserInputBuf;
    ASSERT_EQ(bitmap->LockBits({1, 1, 2, 3}, flags, PixelFormat::Format32bppARGB, &data), Status::Ok);
    EXPECT_EQ(data.Width, 2u);
    EXPECT_EQ(data.Height, 3u);
    EXPECT_EQ(data.Scan0, buffer.data());
    EXPECT_EQ(buffer[0], bitmap->Row(1)[1]);
    // The rectangle runs as x, y, width, height, so buffer[5], the last entry, is bitmap row 3,
    // column 2. buffer[3] below is row 2, column 2.
    EXPECT_EQ(buffer[5], bitmap->Row(3)[2]);
    buffer[3] = 0x00FFFFFFu;
    // The bitmap does not change until the unlock.
    EXPECT_NE(bitmap->Row(2)[2], 0x00FFFFFFu);
    ASSERT_EQ(bitmap->UnlockBits(&data), Status::Ok);
    EXPECT_EQ(bitmap->Row(2)[2], 0x00FFFFFFu);
}

TEST_F(BitmapLock, ReadOnlyUserBufferDoesNotWriteBack) {
    std::vector<ARGB> buffer(4, 0);
    BitmapData data;
    data.Scan0 = buffer.data();
    data.Stride = 8;
    ASSERT_EQ(bitmap->LockBits({0, 0, 2, 2}, ImageLockModeRead | ImageLockModeUserInputBuf,
                               PixelFormat::Format32bppARGB, &data),
              Status::Ok);
    const ARGB before = bitmap->Row(0)[0];
    buffer[0] = 0x12345678u;
    // Without Write, changes to the buffer are dropped at the unlock.
    bitmap->UnlockBits(&data);
    EXPECT_EQ(bitmap->Row(0)[0], before);
}

TEST_F(BitmapLock, InPlaceLockSeesCurrentPixels) {
    BitmapData data;
    ASSERT_EQ(bitmap->LockBits({2, 1, 3, 2}, ImageLockModeWrite, PixelFormat::Format32bppARGB, &data), Status::Ok);
    // In place, Scan0 points into the bitmap and Stride is the bitmap's own 5×4=20 bytes.
    EXPECT_EQ(data.Stride, 20);
    auto* pixels = static_cast<ARGB*>(data.Scan0);
    EXPECT_EQ(pixels[0], bitmap->Row(1)[2]);
    // 20 bytes hold 5 pixels, so index 7 is lock row 1, column 2, which is bitmap row 2, column 4.
    pixels[5 + 2] = 0xDEADBEEFu;  // second row, third column
    EXPECT_EQ(bitmap->Row(2)[4], 0xDEADBEEFu);
    EXPECT_EQ(bitmap->UnlockBits(&data), Status::Ok);
}

TEST_F(BitmapLock, Rgb24ReadDropsAlphaBlueFirst) {
    BitmapData data;
    ASSERT_EQ(bitmap->LockBits({0, 0, 5, 4}, ImageLockModeRead, PixelFormat::Format24bppRGB, &data), Status::Ok);
    EXPECT_EQ(data.Format, PixelFormat::Format24bppRGB);
    EXPECT_EQ(data.Stride, 16);  // 15 bytes padded to 4
    const auto* bytes = static_cast<const std::uint8_t*>(data.Scan0);
    const ARGB p = bitmap->Row(3)[4];
    // Pixel (4, 3) lies at 3×16 + 4×3 = 60 bytes, blue first, and has no alpha byte.
    const std::uint8_t* q = bytes + 3 * 16 + 4 * 3;
    EXPECT_EQ(q[0], BlueOf(p));
    EXPECT_EQ(q[1], GreenOf(p));
    EXPECT_EQ(q[2], RedOf(p));
    EXPECT_EQ(bitmap->UnlockBits(&data), Status::Ok);
}

TEST_F(BitmapLock, RefusesBadRectanglesSecondLocksAndStrayUnlocks) {
    BitmapData data;
    const auto fmt = PixelFormat::Format32bppARGB;
    // Refused: a negative x, a zero width, x 4 plus width 2 past 5 columns, y 3 plus height 2 past
    // 4 rows, an x near INT_MAX whose sum overflows, and an unknown format.
    EXPECT_EQ(bitmap->LockBits({-1, 0, 2, 2}, ImageLockModeRead, fmt, &data), Status::InvalidParameter);
    EXPECT_EQ(bitmap->LockBits({0, 0, 0, 2}, ImageLockModeRead, fmt, &data), Status::InvalidParameter);
    EXPECT_EQ(bitmap->LockBits({4, 0, 2, 2}, ImageLockModeRead, fmt, &data), Status::InvalidParameter);
    EXPECT_EQ(bitmap->LockBits({0, 3, 1, 2}, ImageLockModeRead, fmt, &data), Status::InvalidParameter);
    EXPECT_EQ(bitmap->LockBits({INT_MAX, 0, 2, 2}, ImageLockModeRead, fmt, &data), Status::InvalidParameter);
    EXPECT_EQ(bitmap->LockBits({0, 0, 2, 2}, ImageLockModeRead, static_cast<PixelFormat>(0x1234), &data),
              Status::InvalidParameter);
    BitmapData user;  // user buffer without a pointer
    EXPECT_EQ(bitmap->LockBits({0, 0, 2, 2}, ImageLockModeRead | ImageLockModeUserInputBuf, fmt, &user),
              Status::InvalidParameter);
    // Unlocking without a lock gives WrongState.
    EXPECT_EQ(bitmap->UnlockBits(&data), Status::WrongState);

    ASSERT_EQ(bitmap->LockBits({0, 0, 2, 2}, ImageLockModeRead, fmt, &data), Status::Ok);
    BitmapData second;
    // Only one lock may be held at a time.
    EXPECT_EQ(bitmap->LockBits({2, 2, 2, 2}, ImageLockModeRead, fmt, &second), Status::WrongState);
    EXPECT_EQ(bitmap->UnlockBits(&data), Status::Ok);
    EXPECT_EQ(bitmap->LockBits({2, 2, 2, 2}, ImageLockModeRead, fmt, &second), Status::Ok);
    EXPECT_EQ(bitmap->UnlockBits(&second), Status::Ok);
}

TEST_F(BitmapLock, CloneCopiesPixels) {
    auto copy = bitmap->Clone();
    ASSERT_NE(copy, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(copy->Row(y)[x], bitmap->Row(y)[x]);
    copy->SetPixel(0, 0, 1);
    // The clone has storage of its own.
    EXPECT_NE(bitmap->Row(0)[0], 1u);
}

// Each access that can write the pixels gives the bitmap a new number; reads
// keep it; no two bitmaps share one.
TEST_F(BitmapLock, ContentVersionChangesWithEveryPossibleWrite) {
    const std::uint64_t start = bitmap->ContentVersion();
    EXPECT_EQ(bitmap->ContentVersion(), start);
    std::unique_ptr<Bitmap> copy = bitmap->Clone();
    // A clone takes a number of its own.
    EXPECT_NE(copy->ContentVersion(), start);

    const Bitmap& reader = *bitmap;
    ARGB pixel = 0;
    reader.GetPixel(1, 1, &pixel);
    (void)reader.Row(2);
    (void)reader.Scan0();
    BitmapData data;
    ASSERT_EQ(bitmap->LockBits({0, 0, 2, 2}, ImageLockModeRead, PixelFormat::Format32bppARGB, &data), Status::Ok);
    bitmap->UnlockBits(&data);
    ASSERT_EQ(bitmap->LockBits({0, 0, 2, 2}, ImageLockModeRead, PixelFormat::Format24bppRGB, &data), Status::Ok);
    bitmap->UnlockBits(&data);
    // Const reads and read-only locks, in either format, leave the number unchanged.
    EXPECT_EQ(bitmap->ContentVersion(), start);

    std::uint64_t last = start;
    const auto changed = [&] {
        const std::uint64_t now = bitmap->ContentVersion();
        const bool differs = now != last;
        last = now;
        return differs;
    };
    bitmap->SetPixel(0, 0, pixel);
    EXPECT_TRUE(changed());
    (void)bitmap->Row(0);
    // The non-const Row and Scan0, called through the bitmap rather than the const reference, each
    // change the number.
    EXPECT_TRUE(changed());
    (void)bitmap->Scan0();
    EXPECT_TRUE(changed());
    // An in-place write lock counts at the lock and again at the unlock: the
    // pixels are written in between.
    ASSERT_EQ(bitmap->LockBits({0, 0, 2, 2}, ImageLockModeWrite, PixelFormat::Format32bppARGB, &data), Status::Ok);
    EXPECT_TRUE(changed());
    static_cast<ARGB*>(data.Scan0)[0] = 0x01020304u;
    bitmap->UnlockBits(&data);
    EXPECT_TRUE(changed());
    std::vector<ARGB> buffer(4, 0);
    data.Scan0 = buffer.data();
    data.Stride = 8;
    ASSERT_EQ(bitmap->LockBits({0, 0, 2, 2}, ImageLockModeWrite | ImageLockModeUserInputBuf,
                               PixelFormat::Format32bppARGB, &data),
              Status::Ok);
    bitmap->UnlockBits(&data);
    // Checked once, after the unlock that copies the buffer into the bitmap.
    EXPECT_TRUE(changed());
    // The clone's number still differs from the original's latest.
    EXPECT_NE(copy->ContentVersion(), last);
}

}  // namespace
}  // namespace kelm::gfx
