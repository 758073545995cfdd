/*
 * Tests RecordingCanvas, a canvas that can carry a pixel layer and records invalidated rectangles
 * and pen-shape calls. Without a layer, every pixel and image call fails. With a layer, the calls
 * reach real pixels, and the recorded state can be read back and reset.
 */
#include "view/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelm {
namespace {

TEST(RecordingCanvas, WithoutALayerEveryLayerOperationFails) {
    RecordingCanvas canvas;
    EXPECT_EQ(canvas.GetGraphics(), nullptr);
    EXPECT_EQ(canvas.GetWidth(), 0);
    EXPECT_EQ(canvas.GetHeight(), 0);
    auto image = gfx::Bitmap::Create(2, 2);
    EXPECT_FALSE(canvas.DrawImage(image.get(), 0, 0, 2, 2, 0, 0));
    std::uint8_t r, g, b, a;
    EXPECT_FALSE(canvas.GetPixel(0, 0, &r, &g, &b, &a));
    EXPECT_FALSE(canvas.SetPixel(0, 0, 1, 2, 3, 4));
    std::vector<gfx::ARGB> buffer(4);
    EXPECT_EQ(canvas.LockBits(0, 0, 2, 2, static_cast<int>(gfx::PixelFormat::Format32bppARGB), buffer.data()),
              nullptr);
    gfx::BitmapData data;
    EXPECT_FALSE(canvas.UnlockBits(&data));
    float fr = -1, fg = -1, fb = -1, fa = -1;
    // With no layer, SampleColor still writes (0, 1, 0, 0) to its outputs.
    canvas.SampleColor(0, 0, 2.0f, &fr, &fg, &fb, &fa);
    EXPECT_EQ(fr, 0.0f);
    EXPECT_EQ(fg, 1.0f);
    EXPECT_EQ(fb, 0.0f);
    EXPECT_EQ(fa, 0.0f);
    EXPECT_FALSE(canvas.Reserved(nullptr));
}

TEST(RecordingCanvas, KeepsInvalidationsAndTheirBounds) {
    RecordingCanvas canvas(100, 80);
    EXPECT_EQ(canvas.InvalidatedBounds(), gfx::Rect{});
    canvas.InvalidateRect({10, 10, 5, 5});
    canvas.InvalidateRect({0, 0, 0, 0});  // empty: recorded, but not part of the bounds
    canvas.InvalidateRect({-3, 20, 4, 2});
    ASSERT_EQ(canvas.Invalidated().size(), 3u);
    EXPECT_EQ(canvas.Invalidated()[1], gfx::Rect{});
    // Rects are {x, y, width, height}: the non-empty two span x from -3 to 15 and y from 10 to 22,
    // giving width 18 and height 12.
    EXPECT_EQ(canvas.InvalidatedBounds(), (gfx::Rect{-3, 10, 18, 12}));
    canvas.ResetRecord();
    EXPECT_TRUE(canvas.Invalidated().empty());
}

TEST(RecordingCanvas, KeepsACopyOfThePenShape) {
    RecordingCanvas canvas(64, 64);
    gfx::GraphicsPath path;
    path.AddEllipse(1, 2, 3, 4);
    canvas.SetPenShapePath(&path);
    path.Reset();  // the caller's own path may change
    ASSERT_TRUE(canvas.PenShapePath().has_value());
    // The canvas keeps its own copy, so after the caller's reset it still has the ellipse's 13
    // points, a start point plus four cubic Bezier segments.
    EXPECT_EQ(canvas.PenShapePath()->GetPointCount(), 13);
    canvas.ClearPenShapePath();
    EXPECT_FALSE(canvas.PenShapePath().has_value());
    canvas.SetPenShapePath(nullptr);
    // Setting a null path still counts as a set.
    EXPECT_EQ(canvas.PenShapeSetCount(), 2);
    EXPECT_EQ(canvas.PenShapeClearCount(), 1);
}

TEST(RecordingCanvas, ForwardsLayerOperations) {
    RecordingCanvas canvas(64, 64);
    ASSERT_NE(canvas.GetGraphics(), nullptr);
    EXPECT_EQ(canvas.GetWidth(), 64);
    // The arguments are x, y, then r, g, b, a.
    ASSERT_TRUE(canvas.SetPixel(1, 1, 9, 8, 7, 255));
    std::uint8_t r, g, b, a;
    ASSERT_TRUE(canvas.GetPixel(1, 1, &r, &g, &b, &a));
    EXPECT_EQ(r, 9);
    std::vector<gfx::ARGB> buffer(4);
    auto data = canvas.LockBits(0, 0, 2, 2, static_cast<int>(gfx::PixelFormat::Format32bppARGB), buffer.data());
    ASSERT_NE(data, nullptr);
    // Index 3 of the 2 by 2 lock is pixel (1,1), read as ARGB 0xFF090807.
    EXPECT_EQ(buffer[3], 0xFF090807u);
    EXPECT_TRUE(canvas.UnlockBits(data.get()));
    auto image = gfx::Bitmap::Create(2, 2);
    EXPECT_TRUE(canvas.DrawImage(image.get(), 0, 0, 2, 2, 5, 5));
    EXPECT_FALSE(canvas.DrawImage(nullptr, 0, 0, 2, 2, 5, 5));
}

}  // namespace
}  // namespace kelm
