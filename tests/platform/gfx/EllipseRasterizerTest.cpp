/*
 * Checks Graphics::FillEllipses, which fills a batch of placed ellipses as one shape, against a
 * reference made by filling a winding-mode GraphicsPath built from the same ellipses' Bézier
 * outlines. The fixture keeps two 96 by 96 bitmaps, each with its own Graphics in the same state.
 * FillBoth draws the same ellipses into both bitmaps. Coverage and Compare then measure the summed
 * alpha and the per-pixel alpha differences. A test that changes state sets it on both Graphics
 * before FillBoth, and a test that needs a fresh start calls SetUp again.
 */
#include "platform/gfx/EllipseRasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/gfx/Graphics.h"

namespace kelm::gfx {
namespace {

// Transparent white: its alpha is 0, so Coverage and Compare, which read only alpha, count nothing
// until ink lands.
constexpr ARGB kClear = 0x00FFFFFF;
// Opaque black: a fully covered pixel reaches alpha 255.
constexpr ARGB kInk = 0xFF000000;

// Two bitmaps, one filled through FillEllipses and one through the path of
// the same ellipses' outlines (Cairo's coverage), under the same state.
class FillEllipsesTest : public ::testing::Test {
protected:
    // Each bitmap is created and cleared through a short-lived Graphics, and the kept Graphics are
    // made afterwards and both switched to anti-aliasing. This way own and path always begin with
    // the same pixels and state. Calling this again replaces both Graphics, so any transform, clip
    // or mode set earlier is gone.
    void SetUp() override {
        for (auto* b : {&own, &path}) {
            *b = Bitmap::Create(kSide, kSide);
            auto g = Graphics::FromImage(b->get());
            g->Clear(kClear);
        }
        ownGraphics = Graphics::FromImage(own.get());
        pathGraphics = Graphics::FromImage(path.get());
        for (Graphics* g : {ownGraphics.get(), pathGraphics.get()}) g->SetSmoothingMode(SmoothingMode::AntiAlias);
    }

    // a and b are the semi-axes along the placement's own axes, as the first test's expected area
    // pi·a·b shows; the placement moves the centre to (cx, cy) and turns the axes by angle.
    static PlacedEllipse Ellipse(float cx, float cy, float a, float b, float angle) {
        PlacedEllipse e;
        e.placement.Translate(cx, cy);
        e.placement.Rotate(angle);
        e.a = a;
        e.b = b;
        return e;
    }

    // own is filled through FillEllipses, and path through one Winding path with each ellipse as
    // its own closed figure, so overlaps merge into a union as they do in the one-shape fill. A
    // failing ASSERT_EQ here returns only from this helper, and the calling test carries on.
    void FillBoth(const std::vector<PlacedEllipse>& ellipses, ARGB color = kInk) {
        ASSERT_EQ(ownGraphics->FillEllipses(SolidBrush(color), ellipses.data(), ellipses.size()), Status::Ok);
        GraphicsPath outlines(FillMode::Winding);
        for (const PlacedEllipse& e : ellipses) {
            // The 13 points are the start (a, 0) and then four cubic segments of three points
            // each, one per quadrant, ending back at (a, 0); k sets how far the control points lie
            // along the box edges.
            const float k = 0.5522847498f, a = e.a, b = e.b, ka = a * k, kb = b * k;
            PointF outline[13] = {{a, 0},    {a, kb},   {ka, b}, {0, b},   {-ka, b}, {-a, kb}, {-a, 0},
                                  {-a, -kb}, {-ka, -b}, {0, -b}, {ka, -b}, {a, -kb}, {a, 0}};
            // Points go from the ellipse's own frame into world coordinates here; the Graphics
            // transform then applies to both fills alike.
            e.placement.TransformPoints(outline, 13);
            outlines.StartFigure();
            outlines.AddBeziers(outline, 13);
            outlines.CloseFigure();
        }
        ASSERT_EQ(pathGraphics->FillPath(SolidBrush(color), outlines), Status::Ok);
    }

    // Summed alpha in whole pixels: a fully inked 96 by 96 bitmap gives 9216.
    static double Coverage(const Bitmap& b) {
        double sum = 0.0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) sum += AlphaOf(b.Row(y)[x]) / 255.0;
        return sum;
    }

    struct Difference {
        // Largest absolute alpha difference between the fills, 0 to 255.
        int worst = 0;
        int differing = 0;
        // Pixels the path fill touches with any alpha; tolerances are scaled by it.
        int inked = 0;
    };
    // Where the path fill is solid, the own fill is solid too; elsewhere the
    // alphas differ by little.
    Difference Compare() const {
        // The small difference allowed where the path fill is empty is an own alpha below 24; a
        // failure names the pixel as x,y.
        Difference d;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const int a = AlphaOf(own->Row(y)[x]), b = AlphaOf(path->Row(y)[x]);
                d.inked += b > 0;
                d.differing += a != b;
                d.worst = std::max(d.worst, std::abs(a - b));
                if (b == 255) {
                    EXPECT_EQ(a, 255) << x << "," << y;
                }
                if (b == 0) {
                    EXPECT_LT(a, 24) << x << "," << y;
                }
            }
        }
        return d;
    }

    static constexpr int kSide = 96;
    std::unique_ptr<Bitmap> own, path;
    std::unique_ptr<Graphics> ownGraphics, pathGraphics;
};

TEST_F(FillEllipsesTest, OneEllipseCoversItsAreaAsThePathFillDoes) {
    // 0 and 90 line the axes up with the pixel grid; the other angles fall between.
    const float angles[] = {0.0f, 17.0f, 45.0f, 90.0f, 133.0f};
    for (float angle : angles) {
        // Each angle starts from freshly cleared bitmaps, since FillBoth draws on top of what is
        // there.
        SetUp();
        FillBoth({Ellipse(47.3f, 46.8f, 30.0f, 9.5f, angle)});
        // pi · 30 · 9.5 ≈ 895.4 pixels, so the 0.5% tolerance allows about 4.5 pixels of total
        // alpha.
        const double area = std::numbers::pi * 30.0 * 9.5;
        EXPECT_NEAR(Coverage(*own), area, area * 0.005) << angle;
        const Difference d = Compare();
        EXPECT_LE(d.worst, 40) << angle;
    }
}

// A chain of thin ellipses a quarter pixel apart, as a stroke's dabs lie:
// the union's edge is sampled, not the dabs' own edges.
TEST_F(FillEllipsesTest, ChainOfThinEllipsesFillsLikeOnePath) {
    // The centres advance 0.25 along x and drift down with a sine wobble of up to 6. The long axis
    // grows from 14 to almost 18, and the angle rises by 0.1 per dab.
    std::vector<PlacedEllipse> chain;
    for (int i = 0; i < 200; ++i) {
        const float t = i * 0.25f;
        chain.push_back(Ellipse(20.0f + t, 30.0f + t * 0.6f + std::sin(t * 0.1f) * 6.0f, 14.0f + i * 0.02f, 2.5f,
                                60.0f + i * 0.1f));
    }
    FillBoth(chain);
    const Difference d = Compare();
    // There are more than 1000 touched pixels, the worst alpha gap is at most 64, fewer than a
    // fifth of the pixels differ, and total coverage agrees within 1%.
    EXPECT_GT(d.inked, 1000);
    EXPECT_LE(d.worst, 64);
    EXPECT_LT(d.differing, d.inked / 5);
    EXPECT_NEAR(Coverage(*own), Coverage(*path), Coverage(*path) * 0.01);
}

TEST_F(FillEllipsesTest, WorldTransformClipAndPixelOffsetApply) {
    // Both Graphics get the same clip, world transform and pixel offset, so any difference comes
    // from how FillEllipses applies them.
    for (Graphics* g : {ownGraphics.get(), pathGraphics.get()}) {
        // This clip is set before any transform, so it covers device columns 0 to 59.
        g->SetClip(Rect{0, 0, 60, 96});
        g->TranslateTransform(50.0f, 40.0f);
        g->ScaleTransform(1.5f, 0.75f);
        g->RotateTransform(20.0f);
        g->SetPixelOffsetMode(PixelOffsetMode::Half);
    }
    FillBoth({Ellipse(0.0f, 0.0f, 25.0f, 12.0f, 30.0f), Ellipse(10.0f, 5.0f, 6.0f, 20.0f, -10.0f)});
    const Difference d = Compare();
    EXPECT_GT(d.inked, 500);
    EXPECT_LE(d.worst, 40);
    for (int y = 0; y < kSide; ++y) {
        // Right of the clip every pixel must keep its cleared value exactly, not merely a low
        // alpha.
        for (int x = 60; x < kSide; ++x) ASSERT_EQ(own->Row(y)[x], kClear);
    }
}

TEST_F(FillEllipsesTest, TranslucentInkAndAliasedFills) {
    // A circle of radius 20 at (40, 40) and a 20 by 10 ellipse at (55, 45) overlap around (47,
    // 42), both in half-alpha ink.
    FillBoth({Ellipse(40.0f, 40.0f, 20.0f, 20.0f, 0.0f), Ellipse(55.0f, 45.0f, 20.0f, 10.0f, 0.0f)}, 0x80204060);
    // The overlap is filled once, as one shape.
    EXPECT_EQ(own->Row(42)[47], path->Row(42)[47]);
    // Painting the overlap twice with source-over would raise its alpha to near 0xC0; one shape
    // keeps it at the brush's 0x80.
    EXPECT_EQ(AlphaOf(own->Row(42)[47]), 0x80);
    // Fresh bitmaps, then aliased mode on both: whole-pixel fills must match exactly.
    SetUp();
    for (Graphics* g : {ownGraphics.get(), pathGraphics.get()}) g->SetSmoothingMode(SmoothingMode::None);
    FillBoth({Ellipse(40.3f, 40.6f, 20.0f, 7.0f, 33.0f)});
    const Difference d = Compare();
    EXPECT_EQ(d.differing, 0);
}

TEST_F(FillEllipsesTest, DegenerateAndNonFiniteEllipses) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A zero and a negative semi-axis are accepted and draw nothing, which the zero-coverage check
    // below confirms.
    std::vector<PlacedEllipse> flat = {Ellipse(40.0f, 40.0f, 0.0f, 10.0f, 0.0f), Ellipse(40.0f, 40.0f, 10.0f, -1.0f, 0.0f)};
    EXPECT_EQ(ownGraphics->FillEllipses(SolidBrush(kInk), flat.data(), flat.size()), Status::Ok);
    // An empty batch may be null; a null pointer with a non-zero count is refused.
    EXPECT_EQ(ownGraphics->FillEllipses(SolidBrush(kInk), nullptr, 0), Status::Ok);
    EXPECT_EQ(ownGraphics->FillEllipses(SolidBrush(kInk), nullptr, 3), Status::InvalidParameter);
    std::vector<PlacedEllipse> bad = {Ellipse(nan, 40.0f, 10.0f, 10.0f, 0.0f)};
    EXPECT_EQ(ownGraphics->FillEllipses(SolidBrush(kInk), bad.data(), bad.size()), Status::InvalidParameter);
    bad = {Ellipse(40.0f, 40.0f, inf, 10.0f, 0.0f)};
    EXPECT_EQ(ownGraphics->FillEllipses(SolidBrush(kInk), bad.data(), bad.size()), Status::InvalidParameter);
    // Far outside the bitmap: nothing, and no huge coverage buffer.
    std::vector<PlacedEllipse> far = {Ellipse(1e9f, -1e9f, 1e6f, 1e6f, 0.0f)};
    EXPECT_EQ(ownGraphics->FillEllipses(SolidBrush(kInk), far.data(), far.size()), Status::Ok);
    // Zero here also covers the flat ellipses drawn above, since nothing else has drawn into own.
    EXPECT_EQ(Coverage(*own), 0.0);
    // Larger than the bitmap: its inside is all ink.
    std::vector<PlacedEllipse> huge = {Ellipse(48.0f, 48.0f, 1e5f, 1e5f, 0.0f)};
    EXPECT_EQ(ownGraphics->FillEllipses(SolidBrush(kInk), huge.data(), huge.size()), Status::Ok);
    // All 96 × 96 pixels reach alpha 255: exactly 9216.
    EXPECT_EQ(Coverage(*own), double(kSide) * kSide);
}

TEST(DeviceEllipse, FromMapGivesTheAxesAndRefusesSingularMaps) {
    DeviceEllipse e;
    const double c = std::cos(0.3), s = std::sin(0.3);
    // The last four values give semi-axis vectors (10c, 10s) and (−4s, 4c): lengths 10 and 4,
    // turned by 0.3 radians.
    ASSERT_TRUE(DeviceEllipse::FromMap(5.0, 6.0, 10.0 * c, 10.0 * s, -4.0 * s, 4.0 * c, &e));
    // HalfWidth and HalfHeight are the bounding box's half extents: sqrt(100c² + 16s²) ≈ 9.63 and
    // sqrt(100s² + 16c²) ≈ 4.83.
    EXPECT_NEAR(e.HalfWidth(), std::sqrt(100.0 * c * c + 16.0 * s * s), 1e-9);
    EXPECT_NEAR(e.HalfHeight(), std::sqrt(100.0 * s * s + 16.0 * c * c), 1e-9);
    // (1, 2) and (2, 4) are parallel, with determinant 1·4 − 2·2 = 0, so this flat map is refused;
    // so is one with an infinite entry.
    EXPECT_FALSE(DeviceEllipse::FromMap(0.0, 0.0, 1.0, 2.0, 2.0, 4.0, &e));
    EXPECT_FALSE(DeviceEllipse::FromMap(0.0, 0.0, std::numeric_limits<double>::infinity(), 0.0, 0.0, 1.0, &e));
}

}  // namespace
}  // namespace kelm::gfx
