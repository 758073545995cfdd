#include "platform/gfx/ConvexPathRasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/gfx/Compositor.h"
#include "platform/gfx/CoverageBlend.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/GraphicsPath.h"

namespace kelm::gfx {
namespace {

struct P {
    double x, y;
};

// The area of the convex polygon inside the unit pixel at (px, py), by
// clipping the polygon to the pixel's four sides.
double AreaInPixel(const std::vector<P>& polygon, int px, int py) {
    std::vector<P> poly = polygon, next;
    auto clip = [&](auto inside, auto cross) {
        next.clear();
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const P a = poly[i], b = poly[(i + 1) % poly.size()];
            if (inside(a)) next.push_back(a);
            if (inside(a) != inside(b)) next.push_back(cross(a, b));
        }
        poly.swap(next);
    };
    auto atX = [](double x) {
        return [x](P a, P b) { return P{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
    };
    auto atY = [](double y) {
        return [y](P a, P b) { return P{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
    };
    clip([&](P p) { return p.x >= px; }, atX(px));
    clip([&](P p) { return p.x <= px + 1; }, atX(px + 1));
    clip([&](P p) { return p.y >= py; }, atY(py));
    clip([&](P p) { return p.y <= py + 1; }, atY(py + 1));
    double area = 0.0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const P a = poly[i], b = poly[(i + 1) % poly.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return std::fabs(area) * 0.5;
}

DevicePath PolygonPath(const std::vector<P>& polygon) {
    DevicePath path;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        std::uint8_t type = i == 0 ? GraphicsPath::kStart : GraphicsPath::kLine;
        if (i + 1 == polygon.size()) type |= GraphicsPath::kCloseFlag;
        path.Add(polygon[i].x, polygon[i].y, type);
    }
    return path;
}

std::uint8_t CoverageAt(const ConvexPathRasterizer& r, int column, int row) {
    const ConvexPathRasterizer::Span span = r.RowSpan(row);
    return column >= span.first && column < span.end ? r.Row(row)[column] : 0;
}

// A convex polygon of n corners on an ellipse, turned and placed anywhere
// between pixel edges.
std::vector<P> ConvexPolygon(std::mt19937& random, int n, double cx, double cy, double rx, double ry) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> angles;
    for (int i = 0; i < n; ++i) angles.push_back(unit(random) * 2.0 * std::numbers::pi);
    std::sort(angles.begin(), angles.end());
    const double turn = unit(random) * std::numbers::pi;
    std::vector<P> polygon;
    for (double a : angles) {
        const double x = rx * std::cos(a), y = ry * std::sin(a);
        polygon.push_back({cx + x * std::cos(turn) - y * std::sin(turn), cy + x * std::sin(turn) + y * std::cos(turn)});
    }
    return polygon;
}

// Every pixel of a polygon's region holds its exact covered area, to the
// rounding of a byte, also where the region cuts the polygon (a clip) and
// whichever way round the polygon runs; the vector and scalar row sums give
// the same bytes.
TEST(ConvexPathRasterizer, CoverageIsTheExactAreaOfEachPixel) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(8.0, 24.0), size(0.2, 14.0);
    ConvexPathRasterizer simd, scalar;
    scalar.SetSimd(false);
    int checked = 0;
    for (int k = 0; k < 300; ++k) {
        std::vector<P> polygon = ConvexPolygon(random, 3 + k % 9, place(random), place(random), size(random),
                                               size(random));
        if (k % 2) std::reverse(polygon.begin(), polygon.end());
        const DevicePath path = PolygonPath(polygon);
        const Rect bounds{static_cast<int>(std::floor(path.minX)), static_cast<int>(std::floor(path.minY)),
                          static_cast<int>(std::ceil(path.maxX) - std::floor(path.minX)),
                          static_cast<int>(std::ceil(path.maxY) - std::floor(path.minY))};
        // The whole bounds, then regions cutting off each side.
        const Rect regions[] = {bounds,
                                {bounds.X + bounds.Width / 3, bounds.Y, bounds.Width, bounds.Height},
                                {bounds.X, bounds.Y + bounds.Height / 2, bounds.Width, bounds.Height},
                                {bounds.X - 3, bounds.Y - 2, bounds.Width / 2 + 3, bounds.Height / 2 + 2}};
        for (const Rect& region : regions) {
            if (region.Width <= 0 || region.Height <= 0) continue;
            ASSERT_TRUE(simd.Rasterize(path, region));
            ASSERT_TRUE(scalar.Rasterize(path, region));
            for (int row = 0; row < region.Height; ++row) {
                for (int column = 0; column < region.Width; ++column) {
                    const double area = AreaInPixel(polygon, region.X + column, region.Y + row);
                    const int got = CoverageAt(simd, column, row);
                    ASSERT_NEAR(got, area * 255.0, 0.51 + 1e-3) << "shape " << k << " at " << column << "," << row;
                    ASSERT_EQ(got, CoverageAt(scalar, column, row)) << "shape " << k;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 20000);
}

// What is not one convex figure, or too large, is left to the general path.
TEST(ConvexPathRasterizer, RefusesWhatItCannotFillExactly) {
    ConvexPathRasterizer r;
    const Rect region{0, 0, 40, 40};
    EXPECT_FALSE(r.Rasterize(PolygonPath({{2, 2}, {30, 2}, {16, 12}, {30, 30}, {2, 30}}), region));  // dented
    EXPECT_FALSE(r.Rasterize(PolygonPath({{2, 2}, {30, 30}, {30, 2}, {2, 30}}), region));             // bow tie
    // A pentagram: every turn goes the same way, but it winds twice.
    std::vector<P> star;
    for (int i = 0; i < 5; ++i) {
        const double a = i * 4.0 * std::numbers::pi / 5.0;
        star.push_back({20 + 15 * std::cos(a), 20 + 15 * std::sin(a)});
    }
    EXPECT_FALSE(r.Rasterize(PolygonPath(star), region));
    // A spike: out and back along one line.
    EXPECT_FALSE(r.Rasterize(PolygonPath({{2, 2}, {30, 2}, {30, 30}, {38, 38}, {30, 30}, {2, 30}}), region));
    // Two figures.
    DevicePath two = PolygonPath({{2, 2}, {10, 2}, {10, 10}});
    two.Add(20, 20, GraphicsPath::kStart);
    two.Add(30, 20, GraphicsPath::kLine);
    two.Add(30, 30, GraphicsPath::kLine | GraphicsPath::kCloseFlag);
    EXPECT_FALSE(r.Rasterize(two, region));
    EXPECT_FALSE(r.Rasterize(PolygonPath({{2, 2}, {30, 2}, {30, 30}}), Rect{0, 0, 2048, 1024}));
    EXPECT_FALSE(r.Rasterize(PolygonPath({{2, 2}, {30, 2}, {30, 30}}), Rect{0, 0, 0, 10}));
    EXPECT_FALSE(r.Rasterize(DevicePath{}, region));
    // A flat figure runs back along itself: the general path finds it covers nothing.
    EXPECT_FALSE(r.Rasterize(PolygonPath({{2, 2}, {10, 10}, {30, 30}}), region));
    // Straight runs, a repeated corner and a figure closed on its first point are fine.
    ASSERT_TRUE(r.Rasterize(PolygonPath({{2, 2}, {16, 2}, {30, 2}, {30, 30}, {30, 30}, {2, 30}, {2, 2}}), region));
    EXPECT_EQ(CoverageAt(r, 20, 20), 255);
    EXPECT_EQ(CoverageAt(r, 35, 20), 0);
}

// A row the figure crosses whole, beyond both sides of the region.
TEST(ConvexPathRasterizer, FigureWiderThanTheRegionCoversItsRowsWhole) {
    ConvexPathRasterizer r;
    ASSERT_TRUE(r.Rasterize(PolygonPath({{-50, 3.25}, {90, 3.25}, {90, 9.5}, {-50, 9.5}}), Rect{0, 0, 16, 12}));
    for (int column = 0; column < 16; ++column) {
        EXPECT_EQ(CoverageAt(r, column, 2), 0);
        EXPECT_EQ(CoverageAt(r, column, 3), 191);
        EXPECT_EQ(CoverageAt(r, column, 5), 255);
        EXPECT_EQ(CoverageAt(r, column, 9), 128);
        EXPECT_EQ(CoverageAt(r, column, 10), 0);
    }
}

constexpr ARGB kClear = 0x00FFFFFF;

// The same fill through the own rasteriser and through Cairo's, under the
// same Graphics state, on bitmaps holding the same underlay.
class FastPathTest : public ::testing::Test {
protected:
    static constexpr int kSide = 80;

    void Reset(bool underlay) {
        for (auto* b : {&own, &general}) {
            *b = Bitmap::Create(kSide, kSide);
            auto g = Graphics::FromImage(b->get());
            g->Clear(kClear);
            if (underlay) {
                g->SetPathFastPath(false);
                g->FillRectangle(SolidBrush(0xFF20A040), 0, 20, kSide, 12);
                g->FillRectangle(SolidBrush(0x80E02010), 50, 0, 12, kSide);
            }
        }
        ownGraphics = Graphics::FromImage(own.get());
        generalGraphics = Graphics::FromImage(general.get());
        generalGraphics->SetPathFastPath(false);
    }

    template <typename Draw>
    void Both(Draw draw) {
        draw(*ownGraphics);
        draw(*generalGraphics);
    }

    struct Difference {
        int worst = 0;
        int differing = 0;
        int inked = 0;
        double ownInk = 0.0;
        double generalInk = 0.0;
    };
    // Solid where the general path is solid (a level short at most), clear
    // where it left the pixel alone but for a sliver, close elsewhere.
    Difference Compare() const {
        Difference d;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // Premultiplied: the colour of a pixel of no alpha does not show.
                const ARGB a = own->Row(y)[x], b = general->Row(y)[x];
                const std::uint32_t pa = Premultiply(a), pb = Premultiply(b);
                int worst = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    worst = std::max(worst, std::abs(int((pa >> shift) & 0xFF) - int((pb >> shift) & 0xFF)));
                }
                d.worst = std::max(d.worst, worst);
                d.differing += worst > 0;
                d.inked += b != kClear;
                d.ownInk += AlphaOf(a);
                d.generalInk += AlphaOf(b);
            }
        }
        return d;
    }

    bool Identical() const {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (own->Row(y)[x] != general->Row(y)[x]) return false;
        return true;
    }

    std::unique_ptr<Bitmap> own, general;
    std::unique_ptr<Graphics> ownGraphics, generalGraphics;
};

// The brush tip of the Chinese pens: six quadratic pieces around a hexagon.
GraphicsPath Tip(float cx, float cy, float h, float degrees) {
    PointF p[6] = {{cx - h * 5 / 6, cy - h / 5}, {cx + h / 2, cy - h * 0.866f}, {cx + h, cy},
                   {cx + h / 2, cy + h * 0.866f}, {cx - h * 5 / 6, cy + h / 5}, {cx - h, cy}};
    const float c = std::cos(degrees * std::numbers::pi_v<float> / 180), s = std::sin(degrees * std::numbers::pi_v<float> / 180);
    for (PointF& q : p) q = {cx + (q.X - cx) * c - (q.Y - cy) * s, cy + (q.X - cx) * s + (q.Y - cy) * c};
    GraphicsPath path;
    for (int i = 0; i < 6; ++i) {
        const PointF a = {(p[(i + 5) % 6].X + p[i].X) / 2, (p[(i + 5) % 6].Y + p[i].Y) / 2};
        const PointF b = {(p[i].X + p[(i + 1) % 6].X) / 2, (p[i].Y + p[(i + 1) % 6].Y) / 2};
        path.AddBezier(a, {(a.X + 2 * p[i].X) / 3, (a.Y + 2 * p[i].Y) / 3}, {(b.X + 2 * p[i].X) / 3, (b.Y + 2 * p[i].Y) / 3},
                       b);
    }
    path.CloseFigure();
    return path;
}

struct FillCase {
    const char* name;
    GraphicsPath path;
};

std::vector<FillCase> FillCases() {
    std::vector<FillCase> cases;
    for (float degrees : {0.0f, 33.0f, 90.0f, 217.0f}) {
        cases.push_back({"tip", Tip(40.3f, 39.7f, 17.0f, degrees)});
    }
    cases.push_back({"small tip", Tip(20.6f, 30.2f, 2.5f, 60.0f)});
    GraphicsPath circle;
    circle.AddEllipse(37.25f, 12.5f, 3.5f, 3.5f);
    cases.push_back({"small circle", circle});
    GraphicsPath ellipse;
    ellipse.AddEllipse(5.5f, 30.25f, 61.0f, 22.5f);
    cases.push_back({"ellipse", ellipse});
    GraphicsPath triangle;
    const PointF corners[3] = {{3.3f, 70.1f}, {77.6f, 52.4f}, {41.0f, 4.9f}};
    triangle.AddPolygon(corners, 3);
    cases.push_back({"triangle", triangle});
    GraphicsPath sliver;
    const PointF thin[4] = {{2.0f, 2.0f}, {78.0f, 60.0f}, {78.3f, 60.6f}, {2.4f, 2.9f}};
    sliver.AddPolygon(thin, 4);
    cases.push_back({"sliver", sliver});
    GraphicsPath beyond;
    beyond.AddEllipse(-40.0f, 10.0f, 170.0f, 70.0f);
    cases.push_back({"beyond the bitmap", beyond});
    return cases;
}

// Over a table of shapes and states, the own fill matches Cairo's: the same
// ink in sum, and edges within some levels. Cairo samples 15 lines a row,
// which puts its own edge pixels up to about 30 levels off their true share.
TEST_F(FastPathTest, MatchesTheGeneralPathOverATableOfCases) {
    struct State {
        const char* name;
        PixelOffsetMode offset;
        Rect clip;
        Matrix transform;
        ARGB color;
        bool underlay;
    };
    Matrix turned;
    turned.Translate(40.0f, 40.0f);
    turned.Rotate(25.0f);
    turned.Scale(0.8f, 0.6f);
    turned.Translate(-40.0f, -40.0f);
    const State states[] = {
        {"plain", PixelOffsetMode::HighQuality, {0, 0, kSide, kSide}, Matrix(), 0xFF000000u, false},
        {"translucent over ink", PixelOffsetMode::HighQuality, {0, 0, kSide, kSide}, Matrix(), 0xD0203040u, true},
        {"default offset", PixelOffsetMode::Default, {0, 0, kSide, kSide}, Matrix(), 0xE0204080u, true},
        {"clipped", PixelOffsetMode::Half, {13, 17, 31, 29}, Matrix(), 0xFF102030u, true},
        {"transformed", PixelOffsetMode::HighQuality, {0, 0, kSide, kSide}, turned, 0x90FF0000u, false},
    };
    for (const State& state : states) {
        for (const FillCase& c : FillCases()) {
            SCOPED_TRACE(std::string(state.name) + ", " + c.name);
            Reset(state.underlay);
            Both([&](Graphics& g) {
                g.SetSmoothingMode(SmoothingMode::AntiAlias);
                g.SetPixelOffsetMode(state.offset);
                g.SetClip(state.clip);
                g.SetTransform(state.transform);
                ASSERT_EQ(g.FillPath(SolidBrush(state.color), c.path), Status::Ok);
            });
            const Difference d = Compare();
            EXPECT_GT(d.inked, 0);
            EXPECT_LE(d.worst, 32);
            EXPECT_NEAR(d.ownInk, d.generalInk, 0.01 * d.generalInk + 255.0);
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x) {
                    const bool inClip = x >= state.clip.X && x < state.clip.X + state.clip.Width &&
                                        y >= state.clip.Y && y < state.clip.Y + state.clip.Height;
                    if (!inClip) {
                        ASSERT_EQ(own->Row(y)[x], general->Row(y)[x]) << x << "," << y;
                    }
                }
            }
        }
    }
}

// Curved figures: each pixel holds the share of it that the true curve
// covers (the curve cut into pieces far finer than the rasteriser's), to
// the tenth of a pixel the rasteriser flattens curves to, as Cairo does: a
// chord a tenth of a pixel inside the curve loses at most a tenth of an
// edge pixel (Cairo's own coverage of these shapes strays up to 31 levels,
// as it also samples 15 lines a row).
TEST_F(FastPathTest, CurvesCoverTheirTrueArea) {
    for (const FillCase& c : FillCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<PointF>& points = c.path.Points();
        std::vector<P> fine{{points[0].X, points[0].Y}};
        for (std::size_t i = 1; i < points.size();) {
            if ((c.path.Types()[i] & ~GraphicsPath::kCloseFlag) != GraphicsPath::kBezier) {
                fine.push_back({points[i].X, points[i].Y});
                ++i;
                continue;
            }
            const P a = fine.back(), b{points[i].X, points[i].Y}, d{points[i + 1].X, points[i + 1].Y},
                    e{points[i + 2].X, points[i + 2].Y};
            for (int k = 1; k <= 400; ++k) {
                const double t = k / 400.0, u = 1.0 - t;
                fine.push_back({u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * d.x + t * t * t * e.x,
                                u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * d.y + t * t * t * e.y});
            }
            i += 3;
        }
        Reset(false);
        ownGraphics->SetSmoothingMode(SmoothingMode::AntiAlias);
        ownGraphics->SetPixelOffsetMode(PixelOffsetMode::HighQuality);
        ASSERT_EQ(ownGraphics->FillPath(SolidBrush(0xFF000000u), c.path), Status::Ok);
        int worst = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const double area = AreaInPixel(fine, x, y) * 255.0;
                worst = std::max(worst, static_cast<int>(std::fabs(AlphaOf(own->Row(y)[x]) - area) + 0.5));
            }
        }
        EXPECT_LE(worst, 26);
    }
}

// The ellipse fill takes the own rasteriser too; aliased fills, shapes of
// several figures or not convex, and source-copy fills of such shapes keep
// to the general path and its bytes.
TEST_F(FastPathTest, WhatItDoesNotTakeStaysTheGeneralPathsBytes) {
    Reset(true);
    Both([](Graphics& g) {
        g.SetSmoothingMode(SmoothingMode::HighQuality);
        g.FillEllipse(SolidBrush(0xC0101010u), 10.5f, 12.25f, 50.0f, 31.0f);
    });
    EXPECT_FALSE(Identical());
    EXPECT_LE(Compare().worst, 24);

    GraphicsPath star(FillMode::Winding), twoFigures;
    for (int i = 0; i < 5; ++i) {
        const double a = i * 4.0 * std::numbers::pi / 5.0;
        star.AddLine(40.0f + 30.0f * float(std::cos(a)), 40.0f + 30.0f * float(std::sin(a)),
                     40.0f + 30.0f * float(std::cos(a + 0.8 * std::numbers::pi)),
                     40.0f + 30.0f * float(std::sin(a + 0.8 * std::numbers::pi)));
    }
    star.CloseFigure();
    twoFigures.AddEllipse(5.0f, 5.0f, 20.0f, 20.0f);
    twoFigures.AddEllipse(40.0f, 40.0f, 20.0f, 20.0f);
    GraphicsPath dented;
    const PointF dent[5] = {{2.5f, 2.5f}, {70.5f, 2.5f}, {30.5f, 30.5f}, {70.5f, 70.5f}, {2.5f, 70.5f}};
    dented.AddPolygon(dent, 5);
    for (const GraphicsPath* path : {&star, &twoFigures, &dented}) {
        Reset(true);
        Both([&](Graphics& g) {
            g.SetSmoothingMode(SmoothingMode::AntiAlias);
            g.FillPath(SolidBrush(0xC0204060u), *path);
            g.SetCompositingMode(CompositingMode::SourceCopy);
            g.FillPath(SolidBrush(0x40FF0000u), *path);
        });
        EXPECT_TRUE(Identical());
    }
    for (const FillCase& c : FillCases()) {
        SCOPED_TRACE(c.name);
        Reset(true);
        Both([&](Graphics& g) {
            g.SetSmoothingMode(SmoothingMode::None);
            g.FillPath(SolidBrush(0xC0204060u), c.path);
        });
        EXPECT_TRUE(Identical());
    }
}

TEST_F(FastPathTest, SourceCopyWritesTheColourWhereTheFigureCovers) {
    Reset(true);
    Both([](Graphics& g) {
        g.SetSmoothingMode(SmoothingMode::AntiAlias);
        g.SetCompositingMode(CompositingMode::SourceCopy);
        g.FillPath(SolidBrush(0x40FF0000u), Tip(40.0f, 40.0f, 25.0f, 10.0f));
    });
    EXPECT_EQ(own->Row(40)[40], 0x40FF0000u);
    EXPECT_LE(Compare().worst, 40);
}

TEST_F(FastPathTest, DegenerateAndNonFiniteShapes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Reset(false);
    SolidBrush ink(0xFF000000u);
    ownGraphics->SetSmoothingMode(SmoothingMode::AntiAlias);
    GraphicsPath bad;
    bad.AddBezier({10, 10}, {nan, 20}, {30, 30}, {10, 40});
    bad.CloseFigure();
    EXPECT_EQ(ownGraphics->FillPath(ink, bad), Status::InvalidParameter);
    EXPECT_EQ(ownGraphics->FillEllipse(ink, 10.0f, 10.0f, inf, 10.0f), Status::InvalidParameter);
    GraphicsPath flat;
    const PointF line[3] = {{5, 5}, {40, 40}, {75, 75}};
    flat.AddPolygon(line, 3);
    EXPECT_EQ(ownGraphics->FillPath(ink, flat), Status::Ok);
    EXPECT_EQ(ownGraphics->FillEllipse(ink, 10.0f, 10.0f, 0.0f, 10.0f), Status::Ok);
    EXPECT_EQ(ownGraphics->FillEllipse(ink, 1e9f, -1e9f, 1e3f, 1e3f), Status::Ok);
    // Curves far beyond the bitmap take the general path, which refuses them.
    EXPECT_EQ(ownGraphics->FillEllipse(ink, -1e7f, -1e7f, 2e7f, 2e7f), Status::ValueOverflow);
    EXPECT_TRUE(Identical());
    // Curves too long to cut finely go to the general path; a region too large likewise.
    EXPECT_EQ(ownGraphics->FillEllipse(ink, -2e5f, -2e5f, 4e5f, 4e5f), Status::Ok);
    EXPECT_EQ(own->Row(40)[40], 0xFF000000u);
    auto large = Bitmap::Create(1500, 900);
    auto graphics = Graphics::FromImage(large.get());
    graphics->SetSmoothingMode(SmoothingMode::AntiAlias);
    EXPECT_EQ(graphics->FillEllipse(ink, 0.5f, 0.5f, 1499.0f, 899.0f), Status::Ok);
    EXPECT_EQ(large->Row(450)[750], 0xFF000000u);
    // Afterwards the rasteriser works as before.
    Reset(false);
    Both([](Graphics& g) {
        g.SetSmoothingMode(SmoothingMode::AntiAlias);
        g.FillPath(SolidBrush(0xFF000000u), Tip(40.0f, 40.0f, 12.0f, 45.0f));
    });
    EXPECT_LE(Compare().worst, 24);
}

// The vector blend gives the scalar one's bytes, and both CompositeMask's,
// for every coverage over destinations of every alpha.
TEST(BlendSolidOver, GivesTheBytesOfThePixelAtATimeBlend) {
    std::mt19937 random(3);
    const ARGB colors[] = {0xFF000000u, 0xD0000000u, 0xE0204080u, 0x01FFFFFFu, 0xFEFF7F01u, 0x80808080u};
    for (ARGB color : colors) {
        for (int round = 0; round < 40; ++round) {
            const int count = 256 + round % 7;
            auto vector = Bitmap::Create(count, 1), scalar = Bitmap::Create(count, 1), mask = Bitmap::Create(count, 1);
            std::vector<std::uint8_t> coverage(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) {
                // Every alpha at each coverage over the rounds, in runs of
                // equal pixels and mixed ones.
                const std::uint32_t alpha = round < 20 ? (i + round * 13) & 0xFF : (i / 4 % 3 == 0 ? 255 : random() & 0xFF);
                // Some rounds over ink of the same colour, mostly.
                const ARGB rgb = round % 4 == 1 && i % 5 != 0 ? color & 0x00FFFFFFu : random() & 0x00FFFFFFu;
                const ARGB d = (alpha << 24) | rgb;
                vector->Row(0)[i] = scalar->Row(0)[i] = mask->Row(0)[i] = d;
                coverage[static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(round % 3 == 0 ? (i * 7 + round) & 0xFF : (i / 8 % 2 ? 255 : random() & 0xFF));
            }
            BlendSolidOver(vector->Row(0), coverage.data(), count, color);
            BlendSolidOverScalar(scalar->Row(0), coverage.data(), count, color);
            CompositeMask(*mask, 0, 0, count, 1, coverage.data(), count, color, CompositingMode::SourceOver);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(vector->Row(0)[i], scalar->Row(0)[i]) << std::hex << color << " at " << std::dec << i;
                ASSERT_EQ(scalar->Row(0)[i], mask->Row(0)[i]) << std::hex << color << " at " << std::dec << i;
            }
        }
    }
}

}  // namespace
}  // namespace kelm::gfx
