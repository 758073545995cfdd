/*
 * Tests CanvasLayer: a new layer is transparent white with high-quality drawing settings, Clear
 * resets pixels while keeping the caller's clip, and single pixels are read and written with
 * bounds checks. LockBits copies a rectangle into a caller's buffer and UnlockBits writes it back.
 * DrawImage copies a source rectangle unscaled, and SampleColor averages a circle of pixels by
 * distance and alpha. Each test builds its own layer, so no state passes between tests.
 */
#include "view/CanvasLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kelm {
namespace {

// Each field starts at -5, outside the 0 to 1 range the tests expect, so an output SampleColor
// leaves unwritten shows up.
struct Sample {
    float r = -5, g = -5, b = -5, a = -5;
};

Sample SampleAt(CanvasLayer& layer, int x, int y, float radius) {
    Sample s;
    layer.SampleColor(x, y, radius, &s.r, &s.g, &s.b, &s.a);
    return s;
}

// SampleColor's answer when nothing is sampled; it is compared exactly, not within a tolerance.
void ExpectTransparentAnswer(const Sample& s) {
    EXPECT_EQ(s.r, 0.0f);
    EXPECT_EQ(s.g, 1.0f);
    EXPECT_EQ(s.b, 0.0f);
    EXPECT_EQ(s.a, 0.0f);
}

TEST(CanvasLayer, NewLayerIsTransparentWhiteWithHighQualityGraphics) {
    auto layer = CanvasLayer::Create(70, 64);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetWidth(), 70);
    EXPECT_EQ(layer->GetHeight(), 64);
    std::uint8_t r, g, b, a;
    // (69, 63) is the last pixel of the 70x64 layer, so this also checks the far corner exists.
    ASSERT_TRUE(layer->GetPixel(69, 63, &r, &g, &b, &a));
    EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{255, 255, 255, 0}));
    gfx::Graphics* graphics = layer->GetGraphics();
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->GetSmoothingMode(), gfx::SmoothingMode::HighQuality);
    EXPECT_EQ(graphics->GetPixelOffsetMode(), gfx::PixelOffsetMode::HighQuality);
    EXPECT_EQ(graphics->GetCompositingQuality(), gfx::CompositingQuality::HighQuality);
    gfx::Matrix m;
    graphics->GetTransform(&m);
    EXPECT_TRUE(m.IsIdentity());
    // A zero width is refused with a null layer.
    EXPECT_EQ(CanvasLayer::Create(0, 10), nullptr);
}

TEST(CanvasLayer, ClearRestoresTransparentWhiteWhateverTheClip) {
    auto layer = CanvasLayer::Create(16, 16);
    // The fill gives Clear something to reset; pixel (15, 15) lies outside the 2x2 clip, so it
    // shows that Clear ignores the clip.
    layer->GetGraphics()->FillRectangle(gfx::SolidBrush(0xFF000000), 0, 0, 16, 16);
    layer->GetGraphics()->SetClip(gfx::Rect{0, 0, 2, 2});
    layer->Clear();
    EXPECT_EQ(layer->GetBitmap().Row(15)[15], CanvasLayer::kClearColor);
    gfx::Rect clip;
    layer->GetGraphics()->GetClipBounds(&clip);
    EXPECT_EQ(clip, (gfx::Rect{0, 0, 2, 2}));  // the caller's clip is kept
}

TEST(CanvasLayer, SetPixelThenGetPixelAndOutsidePixels) {
    auto layer = CanvasLayer::Create(8, 8);
    ASSERT_TRUE(layer->SetPixel(3, 4, 0x11, 0x22, 0x33, 0xFF));
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    ASSERT_TRUE(layer->GetPixel(3, 4, &r, &g, &b, &a));
    EXPECT_EQ(r, 0x11);
    EXPECT_EQ(g, 0x22);
    EXPECT_EQ(b, 0x33);
    EXPECT_EQ(a, 0xFF);
    // The bitmap packs alpha in the top byte: a FF, r 11, g 22, b 33 read as 0xFF112233.
    EXPECT_EQ(layer->GetBitmap().Row(4)[3], 0xFF112233u);

    r = g = b = 7;
    // A null alpha output makes the read fail and leaves r and g untouched.
    EXPECT_FALSE(layer->GetPixel(3, 4, &r, &g, &b, nullptr));
    EXPECT_EQ(r, 7);
    EXPECT_EQ(g, 7);
    EXPECT_FALSE(layer->GetPixel(8, 0, &r, &g, &b, &a));
    EXPECT_FALSE(layer->SetPixel(-1, 0, 1, 2, 3, 4));
    EXPECT_FALSE(layer->SetPixel(0, 8, 1, 2, 3, 4));
}

TEST(CanvasLayer, LockCopiesIntoTheCallersBufferAndUnlockWritesBack) {
    auto layer = CanvasLayer::Create(10, 10);
    layer->SetPixel(4, 5, 1, 2, 3, 4);
    std::vector<gfx::ARGB> buffer(3 * 2, 0);
    // Locks a 3x2 rectangle at (3, 5); the stride is 3 pixels times 4 bytes, 12. buffer[1] is
    // layer pixel (4, 5), set above to 1, 2, 3, 4, so it reads 0x04010203.
    auto data = layer->LockBits(3, 5, 3, 2, static_cast<int>(gfx::PixelFormat::Format32bppARGB), buffer.data());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Width, 3u);
    EXPECT_EQ(data->Height, 2u);
    EXPECT_EQ(data->Stride, 12);
    EXPECT_EQ(data->Scan0, buffer.data());
    EXPECT_EQ(data->Reserved, 0u);
    EXPECT_EQ(buffer[0], CanvasLayer::kClearColor);
    EXPECT_EQ(buffer[1], 0x04010203u);
    // Index 5 is row 1, column 2 of the locked rectangle, which is layer pixel (5, 6).
    buffer[5] = 0xFFABCDEFu;
    EXPECT_TRUE(layer->UnlockBits(data.get()));
    EXPECT_EQ(layer->GetBitmap().Row(6)[5], 0xFFABCDEFu);
    EXPECT_FALSE(layer->UnlockBits(nullptr));
}

TEST(CanvasLayer, LockRefusesBadRectangles) {
    auto layer = CanvasLayer::Create(10, 10);
    std::vector<gfx::ARGB> buffer(400);
    const int fmt = static_cast<int>(gfx::PixelFormat::Format32bppARGB);
    EXPECT_EQ(layer->LockBits(-1, 0, 2, 2, fmt, buffer.data()), nullptr);
    EXPECT_EQ(layer->LockBits(0, 0, 0, 2, fmt, buffer.data()), nullptr);
    EXPECT_EQ(layer->LockBits(0, 0, 2, -2, fmt, buffer.data()), nullptr);
    EXPECT_EQ(layer->LockBits(0, 0, 2, 2, fmt, nullptr), nullptr);
    // Starting at x 9 with width 2 covers columns 9 and 10, past the 10-wide layer.
    EXPECT_EQ(layer->LockBits(9, 0, 2, 2, fmt, buffer.data()), nullptr);  // reaches outside
    // Adding a width of INT_MAX to x would overflow int; the lock is still refused.
    EXPECT_EQ(layer->LockBits(0, 0, std::numeric_limits<int>::max(), 1, fmt, buffer.data()), nullptr);
    // A format number outside the PixelFormat values is refused.
    EXPECT_EQ(layer->LockBits(0, 0, 2, 2, 12345, buffer.data()), nullptr);
    // A refused lock leaves the layer lockable.
    auto data = layer->LockBits(0, 0, 10, 10, fmt, buffer.data());
    ASSERT_NE(data, nullptr);
    layer->UnlockBits(data.get());
}

TEST(CanvasLayer, DrawImageDrawsTheSourceRectangleUnscaled) {
    auto layer = CanvasLayer::Create(16, 16);
    auto image = gfx::Bitmap::Create(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) image->SetPixel(x, y, 0xFF000000u | (y * 4 + x));
    // Source (1, 2) in the 4x4 image holds 2*4+1 = 9 and lands at (10, 11); source (2, 3) holds 14
    // and lands at (11, 12). (12, 13) lies outside the 2x2 copy and stays clear.
    EXPECT_TRUE(layer->DrawImage(image.get(), 1, 2, 2, 2, 10, 11));
    EXPECT_EQ(layer->GetBitmap().Row(11)[10], 0xFF000000u | 9);
    EXPECT_EQ(layer->GetBitmap().Row(12)[11], 0xFF000000u | 14);
    EXPECT_EQ(layer->GetBitmap().Row(13)[12], CanvasLayer::kClearColor);
    EXPECT_FALSE(layer->DrawImage(nullptr, 0, 0, 1, 1, 0, 0));
}

TEST(CanvasLayer, SampleColorOfUniformAreasReadsTheColourBack) {
    struct Case {
        gfx::ARGB fill;
        float r, g, b, a;
    };
    // The 0x80 case expects red 100/255, not a value scaled up by alpha. The 0x01 case still gives
    // back the full colour at alpha 1/255.
    const Case cases[] = {
        {0xFF000000, 0, 0, 0, 1},
        {0x80640000, 100 / 255.0f, 0, 0, 128 / 255.0f},  // semi-transparent ink is not brightened
        {0x01FF8000, 1, 128 / 255.0f, 0, 1 / 255.0f},
        {0xFF336699, 0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1},
    };
    for (const Case& c : cases) {
        auto layer = CanvasLayer::Create(64, 64);
        gfx::Graphics& g = *layer->GetGraphics();
        // SourceCopy replaces the clear pixels with the fill instead of blending it over them.
        g.SetCompositingMode(gfx::CompositingMode::SourceCopy);
        g.FillRectangle(gfx::SolidBrush(c.fill), 0, 0, 64, 64);
        // Radii from half a pixel to ten pixels all read a uniform area back unchanged.
        for (float radius : {0.5f, 3.0f, 10.0f}) {
            const Sample s = SampleAt(*layer, 30, 30, radius);
            EXPECT_NEAR(s.r, c.r, 1e-5) << std::hex << c.fill << " radius " << radius;
            EXPECT_NEAR(s.g, c.g, 1e-5) << std::hex << c.fill;
            EXPECT_NEAR(s.b, c.b, 1e-5) << std::hex << c.fill;
            EXPECT_NEAR(s.a, c.a, 1e-5) << std::hex << c.fill;
        }
    }
}

TEST(CanvasLayer, SampleColorWeighsByDistanceAndAlpha) {
    auto layer = CanvasLayer::Create(64, 64);
    // Left half opaque red, right half transparent: the colour is pure red, the alpha in between.
    layer->GetGraphics()->FillRectangle(gfx::SolidBrush(0xFFFF0000), 0, 0, 30, 64);
    // The centre sits on the edge between red and transparent, so about half the weight falls on
    // each side and alpha comes out near 0.5. Transparent pixels add no colour, so the colour
    // stays pure red.
    const Sample s = SampleAt(*layer, 30, 30, 8.0f);
    EXPECT_NEAR(s.r, 1.0f, 1e-6);
    EXPECT_NEAR(s.g, 0.0f, 1e-6);
    EXPECT_NEAR(s.a, 0.5f, 0.05);
}

TEST(CanvasLayer, SampleColorAlwaysWritesItsOutputs) {
    auto layer = CanvasLayer::Create(64, 64);
    layer->GetGraphics()->FillRectangle(gfx::SolidBrush(0xFF000000), 0, 0, 64, 64);
    // Centres off the canvas give the transparent answer.
    ExpectTransparentAnswer(SampleAt(*layer, -1, 5, 3.0f));   // centre left of the canvas
    ExpectTransparentAnswer(SampleAt(*layer, 5, -1, 3.0f));
    ExpectTransparentAnswer(SampleAt(*layer, 200, 5, 3.0f));  // box beyond the right edge
    // NaN, infinite and huge radii still sample: over all-black the alpha is 1.
    EXPECT_EQ(SampleAt(*layer, 10, 10, std::numeric_limits<float>::quiet_NaN()).a, 1.0f);
    EXPECT_EQ(SampleAt(*layer, 10, 10, std::numeric_limits<float>::infinity()).a, 1.0f);
    EXPECT_EQ(SampleAt(*layer, 10, 10, 1e30f).a, 1.0f);

    // The last column and row are never sampled.
    auto edge = CanvasLayer::Create(64, 64);
    // Only column 63 and row 63 are inked.
    edge->GetGraphics()->FillRectangle(gfx::SolidBrush(0xFF000000), 63, 0, 1, 64);
    edge->GetGraphics()->FillRectangle(gfx::SolidBrush(0xFF000000), 0, 63, 64, 1);
    // Even centred on the inked corner, the answer is transparent.
    ExpectTransparentAnswer(SampleAt(*edge, 63, 63, 0.5f));
    ExpectTransparentAnswer(SampleAt(*edge, 62, 62, 1.0f));

    auto clear = CanvasLayer::Create(64, 64);
    // A clear layer answers with g 1, not the stored white.
    ExpectTransparentAnswer(SampleAt(*clear, 30, 30, 5.0f));
    // Null outputs are skipped, the others still written.
    float r = -1;
    // Only the red output is passed in.
    clear->SampleColor(30, 30, 5.0f, &r, nullptr, nullptr, nullptr);
    EXPECT_EQ(r, 0.0f);
}

}  // namespace
}  // namespace kelm
