/*
 * Tests for HardPenShape, which paints one elliptical dab with a hard or soft edge onto a canvas
 * of straight-alpha pixels. Most tests build a shape from a Dab, render it on a FakeCanvas, and
 * check the pixels, the invalidated rectangles and the outline set on the canvas. Others call
 * Prepare first and then probe single pixels through BlendPixel. The last group checks that
 * BlendRows gives the same bytes as BlendRowsScalar at each lane limit set through
 * LimitBlendLanes.
 */
#include "brush/HardPenShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/brush/FakeCanvas.h"

namespace kelm {
namespace {

using testing::FakeCanvas;

// The defaults make an opaque, fully hard, round black dab of radius 10 at (50, 50) that paints
// rather than erases, so each test changes only the fields it is about.
struct Dab {
    float x = 50.0f;
    float y = 50.0f;
    float radius = 10.0f;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    float opacity = 1.0f;
    float hardness = 1.0f;
    float eraserAlpha = 1.0f;
    float ratio = 1.0f;
    float angle = 0.0f;
    HardPenShape Shape() const { return HardPenShape(x, y, radius, r, g, b, opacity, hardness, eraserAlpha, ratio, angle); }
};

// A new shape is built for each call, so nothing carries over from an earlier render of the same
// Dab.
void Render(const Dab& dab, FakeCanvas& canvas) {
    HardPenShape shape = dab.Shape();
    shape.Render(&canvas);
}

TEST(HardPenShape, BoxIsClippedButInvalidatedWhole) {
    FakeCanvas canvas(100, 100);
    Dab dab;
    dab.x = 5.0f;
    dab.y = 5.0f;
    // With radius 10, a centre at (5, 5) reaches past the top-left corner of the canvas.
    Render(dab, canvas);
    ASSERT_EQ(canvas.invalidated.size(), 1u);
    // The invalidated box keeps its negative origin and its full 30-pixel width, rather than being
    // cut back to the canvas.
    EXPECT_EQ(canvas.invalidated[0], (gfx::Rect{-10, -10, 30, 30}));
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            // The box ends at 20, so every pixel from column or row 20 onwards keeps the canvas's
            // starting transparent white.
            if (x >= 20 || y >= 20) {
                ASSERT_EQ(canvas.Pixel(x, y), 0x00FFFFFFu) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(canvas.Pixel(5, 5), 0xFF000000u);
    EXPECT_EQ(canvas.penShapeSets, 1);
    // The outline is the circle's own bounding square (centre minus radius, and twice the radius
    // across), not the wider box.
    EXPECT_EQ(canvas.penShapeBounds, (gfx::RectF{-5, -5, 20, 20}));
}

TEST(HardPenShape, NeverPaintsTheLastColumnOrRow) {
    FakeCanvas canvas(100, 100);
    Dab dab;
    dab.x = 99.0f;
    dab.y = 99.5f;
    // The circle covers column 99 and row 99, yet both stay unpainted while (98, 98) turns black.
    Render(dab, canvas);
    EXPECT_EQ(canvas.Pixel(98, 98), 0xFF000000u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(canvas.Pixel(99, i), 0x00FFFFFFu);
        EXPECT_EQ(canvas.Pixel(i, 99), 0x00FFFFFFu);
    }
}

TEST(HardPenShape, OpaqueBlackOverWhiteIsBlackInsideTheCircleOnly) {
    FakeCanvas canvas(100, 100);
    canvas.Fill(0xFFFFFFFFu);
    Dab dab;
    dab.x = 50.0f;
    dab.y = 50.0f;
    dab.radius = 10.0f;
    Render(dab, canvas);
    for (int y = 35; y < 65; ++y) {
        for (int x = 35; x < 65; ++x) {
            // Each pixel is judged at its centre. Pixel (59, 50) gives 9.5² + 0.5² = 90.5, under
            // r² = 100, so it is black. Pixel (60, 50) gives 110.5, so it stays white.
            const float dx = x + 0.5f - 50.0f, dy = y + 0.5f - 50.0f;
            const bool inside = (dx * dx + dy * dy) / 100.0f <= 1.0f;
            ASSERT_EQ(canvas.Pixel(x, y), inside ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
        }
    }
}

TEST(HardPenShape, SoftMaskFallsLinearlyInTheSquaredDistance) {
    Dab dab;
    dab.hardness = 0.5f;
    dab.radius = 10.0f;
    HardPenShape shape = dab.Shape();
    ASSERT_TRUE(shape.Prepare());
    struct Case {
        float dx;
        int expectedAlpha;  // over a transparent pixel, a = m * 255
    };
    // q = d^2 / 100: centre 1; q = 0.25 -> 0.75; q = 0.5 -> 0.5; q = 0.75 -> 0.25; q = 1 -> 0.
    const Case cases[] = {{0.0f, 255}, {5.0f, 191}, {std::sqrt(50.0f), 127}, {std::sqrt(75.0f), 63}, {10.0f, 0}};
    for (const Case& c : cases) {
        int r = 0, g = 0, b = 0, a = 0;
        // Offsets are measured from the dab's centre. The pixel starts as transparent black, so
        // the alpha returned is the mask times 255; for example, 0.75 × 255 = 191.25, which falls
        // within the tolerance of 1 however it is rounded.
        ASSERT_TRUE(shape.BlendPixel(c.dx, 0.0f, &r, &g, &b, &a)) << c.dx;
        EXPECT_NEAR(a, c.expectedAlpha, 1) << c.dx;
    }
    int r = 0, g = 0, b = 0, a = 0;
    // Just past the radius BlendPixel returns false. At exactly the radius it still returns true,
    // with alpha 0.
    EXPECT_FALSE(shape.BlendPixel(10.01f, 0.0f, &r, &g, &b, &a));
}

TEST(HardPenShape, EraserLowersOnlyTheAlphaAndKeepsTheColour) {
    FakeCanvas canvas(60, 60);
    canvas.Fill(0xC0E8B830u);
    Dab dab;
    // A centre at 30.5 puts the centre of pixel (30, 30) exactly on the dab's centre, so its mask
    // there is 1.
    dab.x = dab.y = 30.5f;
    dab.hardness = 0.7f;
    dab.opacity = 0.8f;
    dab.r = 1.0f;
    // An eraser alpha of 0 makes the dab erase, so its red colour never reaches the pixels.
    dab.eraserAlpha = 0.0f;
    Render(dab, canvas);
    int lowered = 0;
    for (std::uint32_t p : canvas.Pixels()) {
        // A partly erased yellow stays the same yellow, only more transparent.
        ASSERT_EQ(p & 0x00FFFFFFu, 0x00E8B830u);
        ASSERT_LE(p >> 24, 0xC0u);
        if (p != 0xC0E8B830u) ++lowered;
    }
    EXPECT_GT(lowered, 200);
    EXPECT_EQ(canvas.Pixel(30, 30) >> 24, 0x26u);  // 192 * (255 - 204) / 255
}

// The canvas holds straight colours: the new colour is the average of dab and
// pixel colour weighted by their shares of the new alpha, so nothing turns
// grey or pale where a pixel is partly transparent; over opaque pixels it is
// plain source-over.
TEST(HardPenShape, BlendWeighsColoursByTheirShareOfTheAlpha) {
    // Each case probes the centre, where the dab's alpha is its opacity times 255. In the yellow
    // case the new alpha is 128 + 128 × 127 / 255 ≈ 191, of which the yellow keeps about 64, so
    // its 255s fall to 84. Erasing with 204 leaves 128 × 51 / 255 ≈ 25.
    struct Case {
        const char* what;
        int a;              // dab alpha at its centre
        float eraserAlpha;  // 1 paints, 0 erases
        float r, g, b;      // dab colour
        int pixel[4];       // r, g, b, a before
        int expected[4];    // and after
    };
    const Case cases[] = {
        {"black over transparent white is black", 128, 1.0f, 0, 0, 0, {255, 255, 255, 0}, {0, 0, 0, 128}},
        {"black over half-transparent yellow", 128, 1.0f, 0, 0, 0, {255, 255, 0, 128}, {84, 84, 0, 191}},
        {"red over opaque white is source-over", 128, 1.0f, 1, 0, 0, {255, 255, 255, 255}, {255, 127, 127, 255}},
        {"opaque black over opaque white", 255, 1.0f, 0, 0, 0, {255, 255, 255, 255}, {0, 0, 0, 255}},
        {"erasing half-transparent yellow keeps yellow", 204, 0.0f, 1, 0, 0, {255, 200, 0, 128}, {255, 200, 0, 25}},
        {"erasing all keeps the colour bytes", 255, 0.0f, 0, 0, 0, {10, 20, 30, 255}, {10, 20, 30, 0}},
        {"erasing a transparent pixel changes nothing", 255, 0.0f, 0, 0, 0, {10, 20, 30, 0}, {10, 20, 30, 0}},
        {"half eraser alpha over opaque white", 200, 0.5f, 0, 0, 0, {255, 255, 255, 255}, {90, 90, 90, 155}},
        {"no alpha added over transparent keeps the colour", 1, 0.5f, 0, 0, 0, {7, 8, 9, 0}, {7, 8, 9, 0}},
    };
    for (const Case& c : cases) {
        Dab dab;
        // Opacity × 255 comes out at c.a plus one half; for example, 128 gives 128.5 / 255 ≈
        // 0.504.
        dab.opacity = (static_cast<float>(c.a) + 0.5f) / 255.0f;
        dab.eraserAlpha = c.eraserAlpha;
        dab.r = c.r;
        dab.g = c.g;
        dab.b = c.b;
        HardPenShape shape = dab.Shape();
        ASSERT_TRUE(shape.Prepare()) << c.what;
        int r = c.pixel[0], g = c.pixel[1], b = c.pixel[2], a = c.pixel[3];
        ASSERT_TRUE(shape.BlendPixel(0.0f, 0.0f, &r, &g, &b, &a)) << c.what;
        EXPECT_EQ((std::vector<int>{r, g, b, a}),
                  (std::vector<int>{c.expected[0], c.expected[1], c.expected[2], c.expected[3]}))
            << c.what;
    }
}

TEST(HardPenShape, ColourBytesPaintAsSet) {
    FakeCanvas canvas(40, 40);
    Dab dab;
    dab.x = dab.y = 20.0f;
    // A channel of 0x12 / 255 must come back as exactly 0x12 once the shape turns the colour into
    // bytes, not one step off.
    dab.r = 0x12 / 255.0f;
    dab.g = 0x34 / 255.0f;
    dab.b = 0x56 / 255.0f;
    Render(dab, canvas);
    EXPECT_EQ(canvas.Pixel(20, 20), 0xFF123456u);
}

TEST(HardPenShape, LongAxisFollowsTheAngleAndShortAxisIsRadiusOverRatio) {
    for (float angle : {0.0f, 90.0f}) {
        FakeCanvas canvas(100, 100);
        Dab dab;
        dab.ratio = 4.0f;
        dab.angle = angle;
        Render(dab, canvas);
        const bool horizontal = angle == 0.0f;
        // With ratio 4 the short axis is 10 / 4 = 2.5. Pixel (58, 50) has its centre 8.5 along x,
        // so it is inside only when the long axis lies horizontal at angle 0. At angle 90 the same
        // holds for (50, 58), so the angle is in degrees.
        EXPECT_EQ(canvas.Pixel(58, 50) == 0xFF000000u, horizontal) << angle;
        EXPECT_EQ(canvas.Pixel(50, 58) == 0xFF000000u, !horizontal) << angle;
        EXPECT_EQ(canvas.Pixel(50, 50), 0xFF000000u);
    }
    // A ratio below 1 is painted as a circle.
    FakeCanvas circle(100, 100), half(100, 100);
    Dab dab;
    Render(dab, circle);
    dab.ratio = 0.5f;
    Render(dab, half);
    EXPECT_EQ(circle.Pixels(), half.Pixels());
}

TEST(HardPenShape, DabsThatPaintNothingLeaveNoTrace) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Dab dab;
    };
    std::vector<Case> cases;
    // Each case starts from the default Dab, which does paint, and changes one field so that it
    // paints nothing.
    auto add = [&](const char* what, auto change) {
        Dab d;
        change(d);
        cases.push_back({what, d});
    };
    add("no opacity", [](Dab& d) { d.opacity = 0.0f; });
    add("radius below 0.1", [](Dab& d) { d.radius = 0.09f; });
    add("no hardness", [](Dab& d) { d.hardness = 0.0f; });
    add("right of the canvas", [](Dab& d) { d.x = 120.0f; });
    add("below the canvas", [](Dab& d) { d.y = 116.0f; });
    add("left of the canvas", [](Dab& d) { d.x = -16.0f; });
    add("NaN centre", [&](Dab& d) { d.x = nan; });
    add("infinite centre", [&](Dab& d) { d.y = -inf; });
    add("huge centre", [](Dab& d) { d.x = 3e9f; });
    add("NaN radius", [&](Dab& d) { d.radius = nan; });
    add("infinite radius", [&](Dab& d) { d.radius = inf; });
    add("NaN angle", [&](Dab& d) { d.angle = nan; });
    add("NaN opacity", [&](Dab& d) { d.opacity = nan; });
    add("NaN hardness", [&](Dab& d) { d.hardness = nan; });
    for (const Case& c : cases) {
        FakeCanvas canvas(100, 100);
        Render(c.dab, canvas);
        // A dab that paints nothing must also leave no invalidation and set no outline.
        EXPECT_EQ(canvas.CountPixelsNot(0x00FFFFFFu), 0) << c.what;
        EXPECT_TRUE(canvas.invalidated.empty()) << c.what;
        EXPECT_EQ(canvas.penShapeSets, 0) << c.what;
    }
}

TEST(HardPenShape, NonFiniteColourAndRatioStillPaintSafely) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FakeCanvas canvas(100, 100);
    Dab dab;
    dab.r = nan;
    dab.g = std::numeric_limits<float>::infinity();
    dab.ratio = nan;
    dab.eraserAlpha = nan;
    // A NaN colour, ratio and eraser alpha still give one render and exactly one invalidation.
    Render(dab, canvas);
    EXPECT_EQ(canvas.invalidated.size(), 1u);
}

TEST(HardPenShape, FailedLockStillOutlinesAndInvalidates) {
    FakeCanvas canvas(100, 100);
    // When locking fails, no pixel changes, but the outline and the single invalidation still
    // happen.
    canvas.failLocks = true;
    Render(Dab{}, canvas);
    EXPECT_EQ(canvas.CountPixelsNot(0x00FFFFFFu), 0);
    EXPECT_EQ(canvas.penShapeSets, 1);
    EXPECT_EQ(canvas.invalidated.size(), 1u);
}

// Without a canvas a dab is not even prepared, and the same dab then renders
// on a canvas as if the first call had not happened.
TEST(HardPenShape, NullCanvasDoesNothing) {
    HardPenShape shape = Dab{}.Shape();
    shape.Render(nullptr);
    // A width of 0 shows that Render(nullptr) never computed the box.
    EXPECT_EQ(shape.BoxWidth(), 0);
    FakeCanvas canvas(100, 100);
    FakeCanvas reference(100, 100);
    shape.Render(&canvas);
    Render(Dab{}, reference);
    // Once rendered, the same object has the 30-pixel box of a radius-10 dab and gives the output
    // of a freshly built shape.
    EXPECT_EQ(shape.BoxWidth(), 30);
    EXPECT_EQ(canvas.invalidated, reference.invalidated);
    EXPECT_EQ(canvas.penShapeSets, 1);
    EXPECT_EQ(canvas.Pixel(50, 50), 0xFF000000u);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) ASSERT_EQ(canvas.Pixel(x, y), reference.Pixel(x, y)) << x << " " << y;
    }
}

// The fast blend loop gives the same bytes as the scalar loop, in each of its
// forms, over many random dabs (whole and partial boxes).
void ExpectBlendMatchesScalar(const char* form) {
    // The fixed seed makes all 5000 dabs the same on every run, so the dab number in a failure
    // message can be replayed.
    std::mt19937 gen(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 5000; ++i) {
        // Every tenth dab has a radius of up to 80.1, much larger than the -5 to 35 range of
        // centres, so its box can be clipped heavily.
        const float radius = 0.1f + unit(gen) * (i % 10 == 0 ? 80.0f : 12.0f);
        // Every seventh dab is fully hard. The remaining multiples of 11 get a hardness between
        // 1e-7 and 1.1e-6, close to the 0 that paints nothing.
        const float hardness = i % 7 == 0 ? 1.0f : (i % 11 == 0 ? 1e-6f * unit(gen) + 1e-7f : unit(gen));
        const float ratio = i % 3 == 0 ? 1.0f : 1.0f + unit(gen) * 9.0f;
        // Painting, erasing and anything between take different paths.
        const float eraserAlpha = i % 3 == 0 ? 1.0f : (i % 3 == 1 ? 0.0f : unit(gen));
        HardPenShape shape(unit(gen) * 40.0f - 5.0f, unit(gen) * 40.0f - 5.0f, radius, unit(gen), unit(gen),
                           unit(gen), i % 13 == 0 ? 1.0f : unit(gen), hardness, eraserAlpha, ratio,
                           unit(gen) * 360.0f);
        // Dabs that Prepare rejects have nothing to blend, so they are skipped.
        if (!shape.Prepare()) continue;
        const int left = std::max(0, shape.BoxX());
        const int top = std::max(0, shape.BoxY());
        // Even-numbered dabs blend their whole box. Odd ones blend only a top-left part of at most
        // 61 × 37 pixels, with the origin clamped to 0.
        const int w = i % 2 == 0 ? shape.BoxWidth() : std::min(shape.BoxWidth(), 1 + i % 61);
        const int h = i % 2 == 0 ? shape.BoxHeight() : std::min(shape.BoxHeight(), 1 + i % 37);
        // Each pixel is four bytes in blue, green, red, alpha order, which is why own lists Blue8,
        // Green8 and Red8.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
        // Opaque, transparent, mixed and own-colour pixels take different
        // paths too.
        const int alphaKind = (i / 3) % 5;
        const std::uint8_t own[3] = {static_cast<std::uint8_t>(shape.Blue8()), static_cast<std::uint8_t>(shape.Green8()),
                                     static_cast<std::uint8_t>(shape.Red8())};
        for (std::size_t n = 0; n < pixels.size(); ++n) {
            const bool alphaByte = n % 4 == 3;
            if (!alphaByte && alphaKind == 4 && byte(gen) < 240) {
                pixels[n] = own[n % 4];
            } else if (alphaByte && alphaKind == 4) {
                pixels[n] = byte(gen) < 64 ? 0 : static_cast<std::uint8_t>(byte(gen));
            } else if (alphaByte && alphaKind == 0) {
                pixels[n] = 255;
            } else if (alphaByte && alphaKind == 1) {
                pixels[n] = 0;
            } else if (alphaByte && alphaKind == 2) {
                pixels[n] = byte(gen) < 128 ? 255 : static_cast<std::uint8_t>(byte(gen));
            } else {
                pixels[n] = static_cast<std::uint8_t>(byte(gen));
            }
        }
        // Both loops start from identical bytes, so any difference between them comes from the
        // loops alone.
        std::vector<std::uint8_t> scalar = pixels;
        shape.BlendRows(pixels.data(), w, h, left, top);
        shape.BlendRowsScalar(scalar.data(), w, h, left, top);
        ASSERT_EQ(pixels, scalar) << "dab " << i << " " << form;
    }
}

// Over ink of every alpha and of colours unlike the dab's, where each pixel
// takes the general weighted average: wide soft dabs put every mask value
// over every alpha and many colours.
void ExpectBlendOverEveryPixelValueMatchesScalar(const char* form) {
    constexpr int kSide = 256;
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(kSide) * kSide * 4);
    // The alpha is the row, red is the column and green is its complement, while blue mixes the
    // two and wraps, so every alpha meets many colours.
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            std::uint8_t* p = &ink[(static_cast<std::size_t>(y) * kSide + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 7 + y);
            p[1] = static_cast<std::uint8_t>(255 - x);
            p[2] = static_cast<std::uint8_t>(x);
            p[3] = static_cast<std::uint8_t>(y);
        }
    }
    const float opacities[] = {1.0f, 0.77f, 0.5f, 0.13f};
    const float eraserAlphas[] = {1.0f, 0.37f};
    for (float opacity : opacities) {
        for (float eraserAlpha : eraserAlphas) {
            for (float radius : {181.5f, 97.25f}) {
                HardPenShape shape(128.3f, 127.6f, radius, 0.31f, 0.62f, 0.93f, opacity, 0.35f, eraserAlpha, 1.3f, 17.0f);
                ASSERT_TRUE(shape.Prepare());
                std::vector<std::uint8_t> fast = ink, scalar = ink;
                shape.BlendRows(fast.data(), kSide, kSide, 0, 0);
                shape.BlendRowsScalar(scalar.data(), kSide, kSide, 0, 0);
                ASSERT_EQ(fast, scalar) << form << " opacity " << opacity << " eraser " << eraserAlpha;
            }
        }
    }
}

TEST(HardPenShape, BlendRowsMatchesTheScalarLoopExactly) {
    // Each lane count forces the blend onto the narrower path named in form before both checks
    // run.
    for (int lanes : {16, 8, 4}) {
        HardPenShape::LimitBlendLanes(lanes);
        const char* form = lanes == 16 ? "avx512" : lanes == 8 ? "avx2" : "sse2";
        ExpectBlendMatchesScalar(form);
        ExpectBlendOverEveryPixelValueMatchesScalar(form);
    }
    // This leaves the limit at 16 for tests that run later in the same process.
    HardPenShape::LimitBlendLanes(16);
}

}  // namespace
}  // namespace kelm
