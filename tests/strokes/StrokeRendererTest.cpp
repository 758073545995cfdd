/*
 * Tests for StrokeRenderer, built on hand-made strokes and templates. MakeStroke lays input points
 * along y = 50 and builds segments and curves between chosen key points, and MakeTemplate tags
 * each template segment by its path length, so the strings Pairs records from the pair observer
 * tell which stroke runs were drawn with which template runs. DabTest draws single dabs on a
 * transparent bitmap and reads back ink and the dirty rectangle. The remaining tests render whole
 * segments and check the scale factor, the dab count and the rectangle.
 */
#include "strokes/StrokeRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "pens/TrackMeasure.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Graphics.h"
#include "strokes/CStroke.h"

namespace kelm {
namespace {

// A stroke along y = 50 with an input point every 5 pixels; key points at the
// given input indexes; one segment between each two, long where asked.
void MakeStroke(CStroke& stroke, const std::vector<int>& keys, const std::vector<int>& longs,
                const std::vector<gfx::PointF>& turns = {}) {
    stroke.inputPoints.clear();
    // The last key is the last input point, so keys must not be empty.
    const int n = keys.back() + 1;
    for (int i = 0; i < n; ++i) {
        gfx::PointF p{static_cast<float>(i * 5), 50.0f};
        for (const gfx::PointF& t : turns) {
            // Each turn adds a slope of t.Y per index from index t.X on, and the slopes add up:
            // with {20, 1} and {40, -2} the line climbs after index 20 and falls after 40.
            if (i >= static_cast<int>(t.X)) p.Y += (i - t.X) * t.Y;
        }
        stroke.inputPoints.push_back({p.X, p.Y, i * 10.0, 0.0});
    }
    stroke.keyPoints.clear();
    for (int k : keys) stroke.keyPoints.push_back({k, 0.0, 0.0});
    // Segments exist only after BuildSegments, so long flags are set between it and
    // BuildSegmentCurves, one entry of longs per pair of keys.
    stroke.BuildSegments();
    for (std::size_t i = 0; i < stroke.segments.size(); ++i) stroke.segments[i].longFlag = longs[i];
    stroke.BuildSegmentCurves();
}

// Template segments are told apart by their path lengths 1, 2, 3, ...
StrokeTemplate MakeTemplate(int id, const std::vector<int>& majors) {
    StrokeTemplate t;
    t.id = id;
    for (std::size_t i = 0; i < majors.size(); ++i) {
        TemplateSegment s;
        // Path lengths 1, 2, 3, ... make a merged run readable: segments of lengths 1 and 2 merged
        // report t3.
        s.pathLength = static_cast<double>(i + 1);
        s.straightLength = s.pathLength;
        s.major = static_cast<std::uint8_t>(majors[i]);
        s.body = {{0.0, 0.2, 0.2, 0.05}, {0.5, 0.2, 0.2, 0.05}, {1.0, 0.2, 0.2, 0.05}};
        t.segments.push_back(s);
    }
    return t;
}

// "s<from>-<to>:t<pathLength>" for every pair drawn, in order.
std::vector<std::string> Pairs(CStroke& stroke, const StrokeTemplate& tpl) {
    StrokeRenderer renderer;
    std::vector<std::string> pairs;
    // Called once for each stroke segment and template segment drawn together, in drawing order;
    // %g prints 6.0 as "6".
    renderer.SetPairObserver([&](const StrokeSegment& s, const TemplateSegment& t) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "s%d-%d:t%g", s.startKey, s.endKey, t.pathLength);
        pairs.emplace_back(buffer);
    });
    // No surface or units are set here, so only the pairing is recorded.
    renderer.Render(stroke, tpl);
    return pairs;
}

using Strings = std::vector<std::string>;

// Which stroke segments are drawn with which template segments.
TEST(StrokeRenderer, PairsStrokeAndTemplateSegments) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::vector<int> longs;
        std::vector<gfx::PointF> turns;
        int templateId;
        std::vector<int> majors;
        Strings pairs;
    };
    // In the first case the three majors of lengths 1, 2 and 3 merge into t6; in the fifth, majors
    // 0, 1, 1, 1 merge into 1 + 2 + 3 + 4 = t10; the last two differ only by template id, 1007
    // against 11.
    const Case cases[] = {
        {"one long segment takes the three majors merged", {0, 40}, {1}, {}, 1001, {1, 1, 1}, {"s0-1:t6"}},
        {"equal run counts pair from both ends, then the middle",
         {0, 20, 40, 60}, {1, 1, 1}, {{20, 1.0f}, {40, -2.0f}}, 1001, {1, 1, 1}, {"s0-1:t1", "s2-3:t3", "s1-2:t2"}},
        {"four stroke runs and two template runs: 0 with 0, stroke runs 1 to 3 merged for template run 1",
         {0, 10, 20, 30, 40}, {1, 1, 1, 1}, {{10, 1.0f}, {20, -1.0f}, {30, 1.0f}}, 5, {1, 1}, {"s0-1:t1", "s1-4:t2"}},
        {"a lead-in only the stroke has joins its long part", {0, 4, 40}, {0, 1}, {{4, -1.0f}}, 1001, {1},
         {"s0-2:t1"}},
        {"a template lead-in the stroke lacks is drawn with the long part", {0, 40}, {1}, {}, 1006, {0, 1, 1, 1},
         {"s0-1:t10"}},
        {"one template major repeats: the first long alone, then the short and the second long merged",
         {0, 20, 24, 50}, {1, 0, 1}, {{20, 1.0f}, {24, -1.0f}}, 1007, {1}, {"s0-1:t1", "s1-3:t1"}},
        {"below 1000 the single template major takes the stroke majors merged", {0, 20, 24, 50}, {1, 0, 1},
         {{20, 1.0f}, {24, -1.0f}}, 11, {1}, {"s0-3:t1"}},
    };
    for (const Case& c : cases) {
        CStroke stroke;
        MakeStroke(stroke, c.keys, c.longs, c.turns);
        // Stops a case early when MakeStroke did not give one segment per pair of keys, since
        // longs would then be read out of step.
        ASSERT_EQ(stroke.segments.size(), c.longs.size()) << c.what;
        EXPECT_EQ(Pairs(stroke, MakeTemplate(c.templateId, c.majors)), c.pairs) << c.what;
    }
}

TEST(StrokeRenderer, NothingIsDrawnWithoutSegmentsOnEitherSide) {
    CStroke stroke;
    // One input point and no key points give no segments.
    stroke.inputPoints = {{0, 0, 0, 0}};
    EXPECT_TRUE(Pairs(stroke, MakeTemplate(1001, {1})).empty());
    CStroke line;
    MakeStroke(line, {0, 40}, {1});
    EXPECT_TRUE(Pairs(line, MakeTemplate(1001, {})).empty());
}

TEST(StrokeRenderer, ScaleFactorFollowsTheLeadInsWithinItsBounds) {
    // A written lead-in against a template lead-in of 0.5 L, at L = 40.
    const struct {
        float leadIn;
        double factor;
    } cases[] = {{20.0f, 1.0}, {30.0f, 1.1}, {8.0f, 0.6}, {22.0f, 1.1}};
    for (const auto& c : cases) {
        CStroke stroke;
        // The first leg goes straight down by leadIn and is the lead-in; the second runs 200 to
        // the right.
        stroke.inputPoints = {{0, 0, 0, 0}, {0, c.leadIn, 10, 0}, {200, c.leadIn, 20, 0}};
        stroke.keyPoints = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
        stroke.BuildSegments();
        stroke.segments[0].longFlag = 0;
        stroke.segments[1].longFlag = 1;
        stroke.BuildSegmentCurves();
        StrokeTemplate t = MakeTemplate(1006, {0, 1});
        t.segments[0].straightLength = 0.5;
        StrokeRenderer renderer;
        renderer.SetUnits(40.0, 40.0);
        renderer.Render(stroke, t);
        EXPECT_NEAR(renderer.GetScaleFactor(), c.factor, 1e-12) << c.leadIn;
        // The scaled width is W times the factor, 40 × 1.1 = 44 for the second case.
        EXPECT_NEAR(renderer.GetScaledWidth(), 40.0 * c.factor, 1e-9) << c.leadIn;
    }
}

TEST(StrokeRenderer, NoLeadInOnEitherSideMeansNoScaling) {
    CStroke stroke;
    MakeStroke(stroke, {0, 40}, {1});
    StrokeRenderer renderer;
    renderer.SetUnits(30.0, 50.0);
    // The template has a lead-in but the stroke does not, so both units stay as set.
    renderer.Render(stroke, MakeTemplate(1006, {0, 1}));
    EXPECT_EQ(renderer.GetScaleFactor(), 1.0);
    EXPECT_EQ(renderer.GetScaledWidth(), 30.0);
    EXPECT_EQ(renderer.GetScaledLength(), 50.0);
}

TEST(StrokeRenderer, MergedTemplateBodyKeepsEachPartsShare) {
    CStroke stroke;
    MakeStroke(stroke, {0, 40}, {1});
    StrokeTemplate t = MakeTemplate(1001, {1, 1});
    t.segments[0].head = {{-0.1, 0.1, 0.1, 0.05}};
    t.segments[0].headLength = 0.1;
    t.segments[1].tail = {{0.0, 0.2, 0.2, 0.05}, {0.05, 0.1, 0.1, 0.05}};
    t.segments[1].tailLength = 0.05;
    StrokeRenderer renderer;
    // MergeTemplateSegments works on the bound template, so Render must come first.
    renderer.Render(stroke, t);  // binds the template
    // Run{0, 1} takes segments 0 and 1, as the merged path length 1 + 2 = 3 shows.
    const TemplateSegment merged = renderer.MergeTemplateSegments(StrokeRenderer::Run{0, 1});
    EXPECT_DOUBLE_EQ(merged.pathLength, 3.0);
    ASSERT_EQ(merged.body.size(), 6u);
    // Segment 0 (length 1) covers a third, segment 1 (length 2) the rest.
    const double expected[] = {0.0, 0.5 / 3, 1.0 / 3, 1.0 / 3, 2.0 / 3, 1.0};
    // Body positions are rescaled by path share: segment 0 maps 0, 0.5, 1 to 0, 1/6, 1/3, and
    // segment 1 maps them to 1/3 + t × 2/3.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(merged.body[i].t, expected[i], 1e-12) << i;
    // The head comes from the first merged segment and the tail from the last.
    EXPECT_EQ(merged.head.size(), 1u);
    EXPECT_DOUBLE_EQ(merged.headLength, 0.1);
    EXPECT_EQ(merged.tail.size(), 2u);
    EXPECT_DOUBLE_EQ(merged.tailLength, 0.05);
    EXPECT_EQ(merged.major, 0);
}

TEST(StrokeRenderer, MergedStrokeSegmentRunsThroughWholePixels) {
    CStroke stroke;
    stroke.inputPoints = {{0.7, 0.2, 0, 0}, {10.9, 0.6, 0, 0}, {20.4, 10.8, 0, 0}};
    stroke.keyPoints = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    stroke.BuildSegments();
    for (StrokeSegment& s : stroke.segments) s.longFlag = 1;
    stroke.BuildSegmentCurves();
    StrokeRenderer renderer;
    renderer.Render(stroke, MakeTemplate(1001, {1}));
    // The merged segment runs from the first run's start key to the last run's end key.
    const auto merged = renderer.MergeStrokeSegments(StrokeRenderer::Run{0, 1});
    EXPECT_EQ(merged->startKey, 0);
    EXPECT_EQ(merged->endKey, 2);
    EXPECT_EQ(merged->hookAtStart, 0);
    EXPECT_EQ(merged->direction, 0.0);
    const TouchTrack& track = merged->Track();
    ASSERT_EQ(track.GetSegmentCount(), 3u);
    // Truncated points (0, 0), (10, 0), (20, 10); integer midpoints.
    EXPECT_EQ(track.GetSegment(0).Start(), (gfx::PointF{0, 0}));
    EXPECT_EQ(track.GetSegment(0).End(), (gfx::PointF{5, 0}));
    EXPECT_EQ(track.GetSegment(1).Control(), (gfx::PointF{10, 0}));
    EXPECT_EQ(track.GetSegment(1).End(), (gfx::PointF{15, 5}));
    EXPECT_EQ(track.GetSegment(2).Control(), (gfx::PointF{20, 10}));
    EXPECT_EQ(track.GetSegment(2).End(), (gfx::PointF{20, 10}));
    EXPECT_GT(merged->curveLength, 20.0);
}

// Dabs on a small bitmap.
class DabTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_bitmap = gfx::Bitmap::Create(200, 120);
        ASSERT_TRUE(m_bitmap);
        m_graphics = gfx::Graphics::FromImage(m_bitmap.get());
        m_graphics->SetSmoothingMode(gfx::SmoothingMode::HighQuality);
        m_graphics->SetPixelOffsetMode(gfx::PixelOffsetMode::HighQuality);
        // Alpha 0 everywhere, so any alpha Inked sees comes from dabs.
        m_graphics->Clear(0x00FFFFFF);
        m_renderer.SetGraphics(m_graphics.get());
        m_renderer.SetUnits(40.0, 40.0);
        // W' = W, L' = L.
        m_renderer.ComputeScaleFactor({}, {});
    }

    bool Inked(int x, int y) const {
        gfx::ARGB c = 0;
        m_bitmap->GetPixel(x, y, &c);
        // Only pixels more than half covered count, which keeps antialiased edges out of the
        // checks.
        return gfx::AlphaOf(c) > 128;
    }

    std::unique_ptr<gfx::Bitmap> m_bitmap;
    std::unique_ptr<gfx::Graphics> m_graphics;
    StrokeRenderer m_renderer;
};

TEST_F(DabTest, DabIsAnEllipseAcrossThePath) {
    // w1 = w2 = 0.45, c = 0.075 at W' = 40: 36 across, 6 along, for a stroke going right.
    m_renderer.PlaceDab({0.0, 0.45, 0.45, 0.075}, 100.0f, 60.0f, 1.0f, 0.0f, 0.0, 1.0);
    EXPECT_TRUE(Inked(100, 60));
    EXPECT_TRUE(Inked(100, 60 - 16));
    EXPECT_TRUE(Inked(100, 60 + 16));
    EXPECT_FALSE(Inked(100, 60 - 20));
    EXPECT_FALSE(Inked(100, 60 + 20));
    EXPECT_TRUE(Inked(101, 60));
    EXPECT_FALSE(Inked(105, 60));
    EXPECT_FALSE(Inked(95, 60));
}

TEST_F(DabTest, UnequalHalfWidthsShiftTheDabToTheWiderSide) {
    // w1 = 0.45 (left of travel: up), w2 = 0.25: 18 up, 10 down; centre 4 up.
    m_renderer.PlaceDab({0.0, 0.45, 0.25, 0.075}, 100.0f, 60.0f, 1.0f, 0.0f, 0.0, 1.0);
    // 18 up and 10 down give a half-height of 14 around a centre (18 − 10) / 2 = 4 above y = 60.
    EXPECT_TRUE(Inked(100, 60 - 16));
    EXPECT_FALSE(Inked(100, 60 - 20));
    EXPECT_TRUE(Inked(100, 60 + 8));
    EXPECT_FALSE(Inked(100, 60 + 12));
    const StrokeDirtyRect& r = m_renderer.DirtyRect();
    // The rectangle adds 2 pixels of margin: 60 − 4 − (14 + 2).
    EXPECT_EQ(r.top, 60 - 4 - 16);
    EXPECT_EQ(r.bottom, 60 - 4 + 16);
}

TEST_F(DabTest, HookAngleTurnsTheNormalTowardsTheTravel) {
    // Going right, the normal (0, -1) turned by +90 degrees points along +x
    // (and by -90 along -x): the dab lies along the path, shifted 7 pixels
    // to the wider side.
    for (const double h : {90.0, -90.0}) {
        m_graphics->Clear(0x00FFFFFF);
        // A fresh renderer for each angle keeps the previous dab and its rectangle out of the next
        // one.
        StrokeRenderer renderer;
        renderer.SetGraphics(m_graphics.get());
        renderer.SetUnits(40.0, 40.0);
        renderer.ComputeScaleFactor({}, {});
        // Half-widths 18 and 4: 11 each way around a centre shifted 7, so ink reaches from 4 to 18
        // pixels on the wider side.
        renderer.PlaceDab({0.0, 0.45, 0.1, 0.075}, 100.0f, 60.0f, 1.0f, 0.0f, h, 1.0);
        const int side = h > 0 ? 1 : -1;
        EXPECT_TRUE(Inked(100 + side * 16, 60)) << h;
        EXPECT_TRUE(Inked(100 - side * 3, 60)) << h;
        EXPECT_FALSE(Inked(100 - side * 6, 60)) << h;
        EXPECT_FALSE(Inked(100 + side * 7, 60 - 5)) << h;
    }
}

TEST_F(DabTest, DirtyRectangleOfOneDabIsItsTurnedBox) {
    // With normal (0, −1) the 10 runs along y and the 3 along x, each widened by 2: 50 ± 12 and
    // 100 ± 5.
    m_renderer.FillDab(100.0f, 50.0f, 10.0f, 3.0f, {0.0f, -1.0f});
    const StrokeDirtyRect& r = m_renderer.DirtyRect();
    ASSERT_FALSE(r.empty);
    EXPECT_NEAR(r.left, 95, 1);
    EXPECT_NEAR(r.right, 105, 1);
    EXPECT_NEAR(r.top, 38, 1);
    EXPECT_NEAR(r.bottom, 62, 1);
}

TEST_F(DabTest, GapsBetweenDabsAreFilled) {
    // Two dabs 3.4 pixels apart: three dabs between them.
    const ProfilePoint p{0.0, 0.1, 0.1, 0.05};
    m_renderer.PlaceDab(p, 50.0f, 60.0f, 1.0f, 0.0f, 0.0, 1.0);
    const int one = m_renderer.GetDabCount();
    m_renderer.PlaceDab(p, 53.4f, 60.0f, 1.0f, 0.0f, 0.0, 1.0);
    // The second dab plus three dabs filling the gap of 3.4.
    EXPECT_EQ(m_renderer.GetDabCount() - one, 4);
    // A pixel apart: no filling.
    m_renderer.PlaceDab(p, 54.4f, 60.0f, 1.0f, 0.0f, 0.0, 1.0);
    // At one pixel only the new dab is drawn.
    EXPECT_EQ(m_renderer.GetDabCount() - one, 5);
}

TEST_F(DabTest, HugeJumpsGetABoundedChain) {
    const ProfilePoint p{0.0, 0.1, 0.1, 0.05};
    m_renderer.PlaceDab(p, 0.0f, 0.0f, 1.0f, 0.0f, 0.0, 1.0);
    m_renderer.PlaceDab(p, 1.0e9f, 0.0f, 1.0f, 0.0f, 0.0, 1.0);
    // Two placed dabs plus at most kMaxGapDabs between them, however far apart.
    EXPECT_LE(m_renderer.GetDabCount(), StrokeRenderer::kMaxGapDabs + 2);
    // Positions that are not a number or infinite must only return.
    m_renderer.PlaceDab(p, std::nanf(""), 0.0f, 1.0f, 0.0f, 0.0, 1.0);
    m_renderer.PlaceDab(p, std::numeric_limits<float>::infinity(), 0.0f, 1.0f, 0.0f, 0.0, 1.0);
}

TEST_F(DabTest, ZeroSizeDabDrawsNothingButCountsItsBounds) {
    m_renderer.FillDab(100.0f, 60.0f, 10.0f, 0.0f, {0.0f, -1.0f});
    m_renderer.FillDab(20.0f, 20.0f, 0.0f, 0.0f, {0.0f, -1.0f});
    for (int y = 0; y < 120; y += 3) {
        for (int x = 0; x < 200; x += 3) ASSERT_FALSE(Inked(x, y)) << x << "," << y;
    }
    const StrokeDirtyRect& r = m_renderer.DirtyRect();
    // Zero-size dabs ink nothing yet still grow the rectangle by their 2-pixel margin: 20 − 2 and
    // 100 + 2.
    EXPECT_LE(r.left, 18);
    EXPECT_GE(r.right, 102);
    // The surface still draws afterwards.
    m_renderer.FillDab(150.0f, 60.0f, 10.0f, 3.0f, {0.0f, -1.0f});
    EXPECT_TRUE(Inked(150, 60));
}

TEST(StrokeRendererSegment, WidthFactorFollowsTheFirstPointsPressure) {
    // One head dab, 0.5 L before the segment: its half-width is w1 * W' * g.
    const struct {
        double pressure;
        double g;
    } cases[] = {{0.0, 1.0}, {0.5, 0.6}, {1.2, 0.2}, {-0.3, 1.24}};
    for (const auto& c : cases) {
        CStroke stroke;
        MakeStroke(stroke, {0, 20}, {1});
        stroke.inputPoints[0].pressure = c.pressure;
        StrokeTemplate t = MakeTemplate(1001, {1});
        t.segments[0].body.clear();
        t.segments[0].head = {{-0.5, 1.0, 1.0, 0.05}};
        StrokeRenderer renderer;
        renderer.SetUnits(40.0, 40.0);
        renderer.Render(stroke, t);
        const StrokeDirtyRect& r = renderer.DirtyRect();
        // The dab sits at x = -20 on y = 50 and is 2 * 40 * g tall, plus 2 on each side.
        EXPECT_NEAR((r.bottom - r.top) / 2.0, 40.0 * c.g + 2.0, 1.0) << c.pressure;
    }
}

TEST(StrokeRendererSegment, SegmentEndingOnInputPointOneHasNoTail) {
    CStroke stroke;
    // Keys 0 and 1 make a segment 5 pixels long ending on input point 1.
    MakeStroke(stroke, {0, 1}, {1});
    StrokeTemplate t = MakeTemplate(1001, {1});
    t.segments[0].body.clear();
    t.segments[0].tail = {{0.0, 0.2, 0.2, 0.05}, {0.5, 0.2, 0.2, 0.05}};
    t.segments[0].tailLength = 0.5;
    StrokeRenderer renderer;
    renderer.Render(stroke, t);
    EXPECT_EQ(renderer.GetDabCount(), 0);
    CStroke longer;
    MakeStroke(longer, {0, 2}, {1});
    renderer.Render(longer, t);
    EXPECT_GT(renderer.GetDabCount(), 0);
}

TEST(StrokeRendererSegment, HookedEndsThickenOnlyAbove1001) {
    CStroke stroke;
    MakeStroke(stroke, {0, 40}, {1});
    stroke.segments[0].hookAtEnd = 1;
    stroke.segments[0].hookAngleAtEnd = 15.0;
    auto extent = [&](int id) {
        StrokeTemplate t = MakeTemplate(id, {1});
        t.segments[0].body = {{0.0, 0.3, 0.3, 0.05}, {0.5, 0.3, 0.3, 0.05}, {0.95, 0.3, 0.3, 0.05}, {1.0, 0.3, 0.3, 0.05}};
        StrokeRenderer renderer;
        renderer.SetUnits(40.0, 40.0);
        renderer.Render(stroke, t);
        // Thickened ends are on exactly for template ids from 1002 up.
        EXPECT_EQ(renderer.GetThickenEnds(), id >= 1002);
        return renderer.DirtyRect().bottom - renderer.DirtyRect().top;
    };
    EXPECT_GT(extent(1002), extent(1001));
}

TEST(StrokeRendererSegment, HookedEndThickensItsTailFromTheRoot) {
    // A segment 20 pixels long at W' = 40 lies wholly within 2 W' of its
    // hooked end: its tail's first dab is widened by 30 %, above 1001 only.
    CStroke stroke;
    // Keys 0 and 4 give a segment 20 pixels long, under 2 × 40.
    MakeStroke(stroke, {0, 4}, {1});
    stroke.segments[0].hookAtEnd = 1;
    auto halfHeight = [&](int id) {
        StrokeTemplate t = MakeTemplate(id, {1});
        t.segments[0].body.clear();
        t.segments[0].tail = {{0.0, 0.5, 0.5, 0.05}};
        StrokeRenderer renderer;
        renderer.SetUnits(40.0, 40.0);
        renderer.Render(stroke, t);
        return (renderer.DirtyRect().bottom - renderer.DirtyRect().top) / 2.0;
    };
    // The tail dab's half-width is 0.5 × 40 = 20; widened by 30 % it is 26, each plus 2 of margin.
    EXPECT_NEAR(halfHeight(1001), 20.0 + 2.0, 1.0);
    EXPECT_NEAR(halfHeight(1002), 20.0 * 1.3 + 2.0, 1.0);
}

TEST(StrokeRendererSegment, AbsurdWidthsDrawNothing) {
    CStroke stroke;
    MakeStroke(stroke, {0, 40}, {1});
    const struct {
        double w, l;
    } cases[] = {{0.0, 40.0}, {-40.0, 40.0}, {1.0e9, 40.0}, {40.0, 1.0e9}, {40.0, -1.0e9}};
    for (const auto& c : cases) {
        StrokeRenderer renderer;
        renderer.SetUnits(c.w, c.l);
        renderer.Render(stroke, MakeTemplate(1001, {1}));
        EXPECT_EQ(renderer.GetDabCount(), 0) << c.w << " " << c.l;
        EXPECT_TRUE(renderer.DirtyRect().empty) << c.w << " " << c.l;
    }
}

TEST(StrokeRendererSegment, LengthUnitOfZeroStillDrawsTheBody) {
    // Heads and tails fold onto the segment's ends; the body keeps its dabs.
    CStroke stroke;
    MakeStroke(stroke, {0, 40}, {1});
    StrokeTemplate t = MakeTemplate(1001, {1});
    t.segments[0].head = {{-0.1, 0.2, 0.2, 0.05}};
    t.segments[0].headLength = 0.1;
    StrokeRenderer renderer;
    renderer.SetUnits(40.0, 0.0);
    renderer.Render(stroke, t);
    EXPECT_GE(renderer.GetDabCount(), 3);
    EXPECT_FALSE(renderer.DirtyRect().empty);
    // The head dab sits on the start: 2 pixels of thickness and 2 of margin.
    EXPECT_EQ(renderer.DirtyRect().left, -4);
}

}  // namespace
}  // namespace kelm

namespace kelm {
namespace {

TEST(StrokeRendererSegment, LastBodyPointGetsNoDab) {
    // A body point at the very end of the curve lands on the closing piece,
    // whose tangent vanishes there: no dab.
    CStroke stroke;
    MakeStroke(stroke, {0, 20}, {1});
    StrokeTemplate t = MakeTemplate(1001, {1});
    t.segments[0].body = {{1.0, 0.2, 0.2, 0.05}};
    StrokeRenderer renderer;
    renderer.Render(stroke, t);
    // t = 1.0 lands on the closing piece, where the tangent is zero; 0.99 still gets one dab.
    EXPECT_EQ(renderer.GetDabCount(), 0);
    t.segments[0].body = {{0.99, 0.2, 0.2, 0.05}};
    renderer.Render(stroke, t);
    EXPECT_EQ(renderer.GetDabCount(), 1);
}

TEST(StrokeRendererSegment, LastBodyPointGetsNoDabWhateverTheRounding) {
    // On this curve a query at its whole length lands a hair past the end of
    // the closing piece, where the tangent points backwards: the dab would
    // flip to the wrong side of the path.
    CStroke stroke;
    for (int i = 0; i < 9; ++i) stroke.inputPoints.push_back({i * 5.3, 50.0 + i * 1.7, i * 10.0, 0.0});
    stroke.keyPoints = {{0, 0, 0}, {8, 0, 0}};
    stroke.BuildSegments();
    stroke.segments[0].longFlag = 1;
    stroke.BuildSegmentCurves();
    TrackMeasure measure(&stroke.segments[0].Track());
    gfx::PointF point, tangent;
    ASSERT_TRUE(measure.GetPointAt(static_cast<float>(stroke.segments[0].curveLength), &point, &tangent));
    // The tangent at the full curve length points backwards, so the renderer must skip this body
    // point rather than trust it.
    ASSERT_LT(tangent.X, 0.0f);

    StrokeTemplate t = MakeTemplate(1001, {1});
    t.segments[0].body = {{1.0, 0.45, 0.1, 0.075}};
    StrokeRenderer renderer;
    renderer.Render(stroke, t);
    EXPECT_EQ(renderer.GetDabCount(), 0);
}

TEST(StrokeRendererSegment, ScaleRatioThatIsNotANumberScalesNothing) {
    // A lead-in of no length against a length unit of 0: 0 / 0.
    CStroke stroke;
    stroke.inputPoints = {{0, 0, 0, 0}, {0, 20, 10, 0}, {200, 20, 20, 0}};
    stroke.keyPoints = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    stroke.BuildSegments();
    stroke.segments[0].longFlag = 0;
    // With straight length 0 and L = 0 the lead-in ratio is 0 / 0.
    stroke.segments[0].straightLength = 0.0;
    stroke.segments[1].longFlag = 1;
    stroke.BuildSegmentCurves();
    StrokeTemplate t = MakeTemplate(1006, {0, 1});
    t.segments[0].straightLength = 0.5;
    StrokeRenderer renderer;
    renderer.SetUnits(40.0, 0.0);
    renderer.Render(stroke, t);
    // A ratio that is not a number leaves the factor at 1 and the width at W.
    EXPECT_EQ(renderer.GetScaleFactor(), 1.0);
    EXPECT_EQ(renderer.GetScaledWidth(), 40.0);
}

}  // namespace
}  // namespace kelm
