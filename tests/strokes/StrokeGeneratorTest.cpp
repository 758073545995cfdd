#include "strokes/StrokeGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "pens/ChineseTrackPenProperties.h"
#include "platform/gfx/Graphics.h"
#include "strokes/StrokeSmoothedSpeed.h"
#include "view/RecordingCanvas.h"

namespace kelm {
namespace {

std::vector<StrokeSample> Line(float x0, float y0, float x1, float y1, float spacing = 3.0f, double dtMs = 10.0) {
    std::vector<StrokeSample> samples;
    const float length = std::hypot(x1 - x0, y1 - y0);
    const int n = std::max(1, static_cast<int>(length / spacing));
    for (int i = 0; i <= n; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(n);
        samples.push_back({x0 + f * (x1 - x0), y0 + f * (y1 - y0), 1000.0 + i * dtMs});
    }
    return samples;
}

class StrokeGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStrokeSmoothedSpeed();
        m_generator.SetProperties(&m_properties);
    }
    void TearDown() override { ResetStrokeSmoothedSpeed(); }

    std::uint8_t AlphaAt(int x, int y) {
        std::uint8_t r, g, b, a;
        EXPECT_TRUE(m_canvas.GetPixel(x, y, &r, &g, &b, &a));
        return a;
    }

    ChineseTrackPenProperties m_properties;
    StrokeGenerator m_generator;
    RecordingCanvas m_canvas{400, 300};
};

TEST_F(StrokeGeneratorTest, WithoutPropertiesNothingHappens) {
    StrokeGenerator bare;
    EXPECT_EQ(bare.Generate(&m_canvas, Line(10, 10, 200, 10)), -1);
    EXPECT_FALSE(bare.IsLoaded());
    EXPECT_TRUE(m_canvas.Invalidated().empty());
}

TEST_F(StrokeGeneratorTest, SetIsLoadedAtTheFirstPenUpOnly) {
    EXPECT_FALSE(m_generator.IsLoaded());
    EXPECT_EQ(m_generator.Generate(&m_canvas, Line(50, 150, 300, 150)), 0);
    EXPECT_TRUE(m_generator.IsLoaded());
    EXPECT_EQ(m_generator.GetLoadCount(), 1);
    EXPECT_EQ(m_generator.Database().GetTemplateCount(), 16);
    EXPECT_EQ(m_generator.Database().GetSetId(), 3);
    EXPECT_EQ(m_generator.Generate(&m_canvas, Line(50, 100, 300, 100)), 0);
    EXPECT_EQ(m_generator.GetLoadCount(), 1);
}

TEST_F(StrokeGeneratorTest, SetWithoutTableFailsUntilTheIdChanges) {
    ASSERT_EQ(m_generator.Generate(&m_canvas, Line(50, 150, 300, 150)), 0);
    const std::size_t analysed = m_generator.Stroke().inputPoints.size();
    m_canvas.ResetRecord();
    m_properties.FromString("CS=7;");
    EXPECT_EQ(m_generator.Generate(&m_canvas, Line(0, 0, 20, 0)), -2);
    EXPECT_EQ(m_generator.Generate(&m_canvas, Line(0, 0, 20, 0)), -2);
    EXPECT_FALSE(m_generator.IsLoaded());
    // Nothing analysed or drawn; the last set stays loaded in the database.
    EXPECT_EQ(m_generator.Stroke().inputPoints.size(), analysed);
    EXPECT_TRUE(m_canvas.Invalidated().empty());
    EXPECT_EQ(m_generator.Database().GetTemplateCount(), 16);
    const int loads = m_generator.GetLoadCount();
    m_properties.FromString("CS=3;");
    EXPECT_EQ(m_generator.Generate(&m_canvas, Line(50, 150, 300, 150)), 0);
    EXPECT_EQ(m_generator.GetLoadCount(), loads + 1);
    EXPECT_TRUE(m_generator.IsLoaded());
    m_properties.FromString("CS=4;");
    EXPECT_EQ(m_generator.Generate(&m_canvas, Line(50, 150, 300, 150)), 0);
    EXPECT_EQ(m_generator.Database().GetTemplateCount(), 29);
}

TEST_F(StrokeGeneratorTest, EmptySetDrawsAndInvalidatesNothing) {
    m_properties.FromString("CS=1;");
    EXPECT_EQ(m_generator.Generate(&m_canvas, Line(50, 150, 300, 150)), 0);
    EXPECT_TRUE(m_generator.IsLoaded());
    EXPECT_EQ(m_generator.GetMatchedTemplateIndex(), -1);
    EXPECT_TRUE(m_canvas.Invalidated().empty());
    EXPECT_EQ(AlphaAt(175, 150), 0);
}

TEST_F(StrokeGeneratorTest, TapFindsTheRootButDrawsNothing) {
    EXPECT_EQ(m_generator.Generate(&m_canvas, std::vector<StrokeSample>{{100, 100, 5}}), 0);
    EXPECT_EQ(m_generator.GetMatchedTemplateIndex(), 2);
    EXPECT_TRUE(m_generator.DirtyRect().empty);
    EXPECT_TRUE(m_canvas.Invalidated().empty());
}

TEST_F(StrokeGeneratorTest, StrokeIsPaintedAndInvalidatedOnce) {
    EXPECT_EQ(m_generator.Generate(&m_canvas, Line(50, 150, 300, 150)), 0);
    ASSERT_EQ(m_canvas.Invalidated().size(), 1u);
    const gfx::Rect r = m_canvas.Invalidated().front();
    EXPECT_LE(r.X, 50);
    EXPECT_GE(r.X + r.Width, 300);
    EXPECT_LT(r.Y, 150 - 10);
    EXPECT_GT(r.Y + r.Height, 150 + 10);
    EXPECT_EQ(AlphaAt(175, 150), 255);
    EXPECT_EQ(AlphaAt(60, 150), 255);
    EXPECT_EQ(AlphaAt(290, 150), 255);
    EXPECT_EQ(AlphaAt(175, 100), 0);
    EXPECT_EQ(AlphaAt(380, 20), 0);
    // Every inked pixel lies inside the invalidated rectangle.
    for (int y = 0; y < 300; y += 2) {
        for (int x = 0; x < 400; x += 2) {
            if (AlphaAt(x, y) == 0) continue;
            ASSERT_TRUE(x >= r.X && x < r.X + r.Width && y >= r.Y && y < r.Y + r.Height) << x << "," << y;
        }
    }
}

TEST_F(StrokeGeneratorTest, NoGraphicsMeansNoInvalidation) {
    RecordingCanvas noLayer;
    EXPECT_EQ(m_generator.Generate(&noLayer, Line(50, 150, 300, 150)), 0);
    EXPECT_TRUE(noLayer.Invalidated().empty());
    EXPECT_GE(m_generator.GetMatchedTemplateIndex(), 0);
}

TEST_F(StrokeGeneratorTest, FirstStrokeMeasuresSpeedInUnitsOfTen) {
    // The pressure simulation runs before the stroke takes the pen's W: the
    // first stroke divides by 10, the next by the previous W (40), so the same
    // writing looks four times as fast the first time.
    const std::vector<StrokeSample> line = Line(50, 150, 300, 150, 3.0f, 6.0);
    m_generator.Generate(&m_canvas, line);
    const double first = m_generator.Stroke().inputPoints.back().pressure;
    ResetStrokeSmoothedSpeed();
    m_generator.Generate(&m_canvas, line);
    const double second = m_generator.Stroke().inputPoints.back().pressure;
    EXPECT_GT(first, second);
    EXPECT_EQ(m_generator.Stroke().unitLength, 40.0f);
}

TEST_F(StrokeGeneratorTest, WidthOfZeroAnalysesButDrawsNothing) {
    m_properties.FromString("W=0;");
    EXPECT_EQ(m_generator.Generate(&m_canvas, Line(50, 150, 300, 150)), 0);
    EXPECT_TRUE(m_canvas.Invalidated().empty());
    m_properties.FromString("W=2000000000;L=2000000000;");
    EXPECT_EQ(m_generator.Generate(&m_canvas, Line(50, 150, 300, 150)), 0);
    EXPECT_TRUE(m_canvas.Invalidated().empty());
}

}  // namespace
}  // namespace kelm

namespace kelm {
namespace {

// Opaque dabs filled together must give the ink of dabs filled one by one;
// only antialiased edge pixels may differ, and only a little.
TEST(StrokeGeneratorBatching, BatchedDabsMatchDabsOneByOne) {
    const std::vector<std::vector<StrokeSample>> strokes = {
        Line(50, 150, 300, 150),
        Line(200, 20, 210, 280),
        [] {
            auto s = Line(40, 40, 250, 40);
            for (const StrokeSample& p : Line(250, 40, 250, 250)) s.push_back({p.x, p.y, s.back().timeMs + 10.0});
            return s;
        }(),
        [] {
            std::vector<StrokeSample> s;
            for (int i = 0; i < 120; ++i) {
                const float a = i * 0.04f;
                s.push_back({200 + 90 * std::cos(a), 150 + 90 * std::sin(a), 1000.0 + i * 8.0});
            }
            return s;
        }(),
    };
    for (int set : {3, 4}) {
        for (std::size_t k = 0; k < strokes.size(); ++k) {
            SCOPED_TRACE("set " + std::to_string(set) + " stroke " + std::to_string(k));
            RecordingCanvas batched(400, 300), single(400, 300);
            for (bool batch : {true, false}) {
                ResetStrokeSmoothedSpeed();
                ChineseTrackPenProperties properties;
                properties.FromString("CS=" + std::to_string(set) + ";");
                StrokeGenerator generator;
                generator.SetProperties(&properties);
                generator.Renderer().SetBatchOpaqueDabs(batch);
                generator.Generate(batch ? &batched : &single, strokes[k]);
            }
            EXPECT_EQ(batched.Invalidated(), single.Invalidated());
            int inked = 0, differing = 0, worst = 0;
            for (int y = 0; y < 300; ++y) {
                const gfx::ARGB* a = batched.Layer()->GetBitmap().Row(y);
                const gfx::ARGB* b = single.Layer()->GetBitmap().Row(y);
                for (int x = 0; x < 400; ++x) {
                    const int d = std::abs(int{gfx::AlphaOf(a[x])} - int{gfx::AlphaOf(b[x])});
                    inked += gfx::AlphaOf(b[x]) == 255;
                    differing += d > 64;
                    worst = std::max(worst, d);
                    // No holes: full ink one by one is ink batched.
                    if (gfx::AlphaOf(b[x]) == 255) {
                        ASSERT_GE(gfx::AlphaOf(a[x]), 64) << x << "," << y;
                    }
                }
            }
            EXPECT_GT(inked, 1000);
            // Batched edges are the exact coverage of the dabs' union; one by
            // one, overlapping edge pixels add up. A few edge pixels differ.
            EXPECT_LT(differing, inked / 100);
            EXPECT_LT(worst, 200);
        }
    }
}

}  // namespace
}  // namespace kelm

namespace kelm {
namespace {

// Where each fill replaces what lies under it, one fill of many dabs is not
// many fills: the dabs are then filled one by one.
TEST(StrokeGeneratorBatching, SurfaceThatCopiesItsSourceGetsDabsOneByOne) {
    RecordingCanvas batched(400, 300), single(400, 300);
    for (bool batch : {true, false}) {
        RecordingCanvas& canvas = batch ? batched : single;
        canvas.GetGraphics()->SetCompositingMode(gfx::CompositingMode::SourceCopy);
        ResetStrokeSmoothedSpeed();
        ChineseTrackPenProperties properties;
        StrokeGenerator generator;
        generator.SetProperties(&properties);
        generator.Renderer().SetBatchOpaqueDabs(batch);
        generator.Generate(&canvas, Line(50, 150, 300, 150));
    }
    int differing = 0;
    for (int y = 0; y < 300; ++y) {
        const gfx::ARGB* a = batched.Layer()->GetBitmap().Row(y);
        const gfx::ARGB* b = single.Layer()->GetBitmap().Row(y);
        for (int x = 0; x < 400; ++x) differing += a[x] != b[x];
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace kelm

namespace kelm {
namespace {

// The batched dabs' own coverage against the path fill of the same batches
// (the coverage strokes were drawn with before): the same solid ink, edges
// that differ by little and seldom, on the strokes the pen is written with.
TEST(StrokeGeneratorBatching, OwnCoverageMatchesThePathFillOfTheSameDabs) {
    auto join = [](std::vector<StrokeSample> a, const std::vector<StrokeSample>& b) {
        for (const StrokeSample& p : b) a.push_back({p.x, p.y, a.back().timeMs + 10.0});
        return a;
    };
    std::vector<StrokeSample> curve, hook = join(Line(200, 30, 200, 240), Line(200, 240, 170, 215, 2.0f));
    for (int i = 0; i < 100; ++i) {
        const float t = i / 99.0f;
        curve.push_back({300 - 220 * t, 30 + 230 * t * t, 1000.0 + i * 6.0});
    }
    const std::vector<std::vector<StrokeSample>> strokes = {
        Line(50, 150, 350, 150), Line(200, 20, 210, 280), join(Line(40, 40, 250, 40), Line(250, 40, 250, 250)),
        Line(60, 40, 330, 260, 2.0f), curve, hook};
    for (int set : {3, 4}) {
        for (std::size_t k = 0; k < strokes.size(); ++k) {
            SCOPED_TRACE("set " + std::to_string(set) + " stroke " + std::to_string(k));
            RecordingCanvas own(400, 300), path(400, 300);
            for (bool paths : {false, true}) {
                ResetStrokeSmoothedSpeed();
                ChineseTrackPenProperties properties;
                properties.FromString("CS=" + std::to_string(set) + ";");
                StrokeGenerator generator;
                generator.SetProperties(&properties);
                generator.Renderer().SetPathBatches(paths);
                generator.Generate(paths ? &path : &own, strokes[k]);
            }
            EXPECT_EQ(own.Invalidated(), path.Invalidated());
            int inked = 0, differing = 0, farOff = 0, worst = 0;
            std::int64_t inkOwn = 0, inkPath = 0;
            for (int y = 0; y < 300; ++y) {
                const gfx::ARGB* a = own.Layer()->GetBitmap().Row(y);
                const gfx::ARGB* b = path.Layer()->GetBitmap().Row(y);
                for (int x = 0; x < 400; ++x) {
                    const int alphaOwn = gfx::AlphaOf(a[x]), alphaPath = gfx::AlphaOf(b[x]);
                    ASSERT_EQ(a[x] & 0x00FFFFFFu, alphaOwn == 0 ? b[x] & 0x00FFFFFFu : 0u) << x << "," << y;
                    // Solid ink stays solid. A pixel that only the union
                    // covers whole may round a few levels short, and so may
                    // an edge pixel that two path fills met on and filled up.
                    if (alphaPath == 255) {
                        ASSERT_GE(alphaOwn, 248) << x << "," << y;
                    }
                    const int d = std::abs(alphaOwn - alphaPath);
                    inked += alphaPath > 0;
                    inkOwn += alphaOwn;
                    inkPath += alphaPath;
                    differing += d > 16;
                    farOff += d > 32;
                    worst = std::max(worst, d);
                }
            }
            // The path fill flattens each outline to chords within a tenth of
            // a pixel inside it; the ellipses themselves reach a little
            // farther, so edge pixels hold a little more ink.
            EXPECT_GT(inked, 1000);
            EXPECT_LE(worst, 64);
            EXPECT_LT(differing, inked * 6 / 100);
            EXPECT_LT(farOff, inked / 100);
            EXPECT_NEAR(static_cast<double>(inkOwn), static_cast<double>(inkPath), inkPath * 0.02);
        }
    }
}

}  // namespace
}  // namespace kelm
