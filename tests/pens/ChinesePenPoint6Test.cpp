#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "pens/ChinesePen.h"
#include "pens/ChinesePenPoint6.h"
#include "pens/ChinesePenPointNP.h"
#include "view/RecordingCanvas.h"

namespace kelm {
namespace {

// A chain of points linked by hand, as the pen links them, each with the
// direction of travel given in degrees.
class TipChain {
public:
    explicit TipChain(ChinesePen& pen) : m_pen(pen) {}

    ChinesePenPoint6& Add(float x, float y, float pressure, double motionDegrees, double timeMs = 0.0,
                          float arc = 0.0f, bool noPressure = false) {
        const auto& v = m_pen.GetChineseProperties()->Current();
        std::unique_ptr<ChinesePenPoint6> p;
        if (noPressure) {
            p = std::make_unique<ChinesePenPointNP>(x, y, pressure, 0.0f, 0.0f, timeMs, v.W, v.L, v.S, &m_pen);
        } else {
            p = std::make_unique<ChinesePenPoint6>(x, y, pressure, 0.0f, 0.0f, timeMs, v.W, v.L, v.S, &m_pen);
        }
        p->SetIndex(static_cast<int>(m_points.size()));
        p->SetArcPosition(arc);
        if (!m_points.empty()) {
            const double radians = motionDegrees * std::numbers::pi / 180.0;
            p->SetTangent(static_cast<float>(std::cos(radians)), static_cast<float>(std::sin(radians)));
            p->SetPrevious(m_points.back().get());
            m_points.back()->SetNext(p.get());
        }
        m_points.push_back(std::move(p));
        return *m_points.back();
    }

private:
    ChinesePen& m_pen;
    std::vector<std::unique_ptr<ChinesePenPoint6>> m_points;
};

class ChinesePenPoint6Test : public ::testing::Test {
protected:
    void SetUp() override { ChinesePenPointNP::ResetSmoothedSpeed(); }
    void TearDown() override { ChinesePenPointNP::ResetSmoothedSpeed(); }
    ChinesePen m_pen;
};

TEST_F(ChinesePenPoint6Test, FirstPointAnchorsSecondDrawsAndSweepsStartAtTheThird) {
    RecordingCanvas canvas(100, 100);
    TipChain chain(m_pen);
    chain.Add(10, 50, 0.1f, 0).Render(&canvas);
    EXPECT_EQ(canvas.Invalidated().size(), 0u);
    chain.Add(11, 50, 0.1f, 80).Render(&canvas);  // a turn, but nothing to sweep from
    EXPECT_EQ(canvas.Invalidated().size(), 1u);
}

TEST_F(ChinesePenPoint6Test, SweepFillsTurnsBetweenFiveAndNinetyDegrees) {
    // A light touch turns the head at once, so the tip angle is the motion angle.
    struct Case {
        double from;
        double to;
        std::size_t sweptTips;
    };
    // (Angles come from float tangents, so the table keeps clear of the exact limits.)
    const Case cases[] = {
        {0, 89.9, 17}, {0, 90.1, 0}, {0, 4.9, 0}, {0, 5.1, 1}, {10.1, 0, 2},
        {-5, 5.1, 2},  // across 0: a turn of 10.1
        {0, 44, 8},    {30, -30.5, 12}, {170, -170.5, 3},  // across 180: a turn of 19.5
    };
    for (const Case& c : cases) {
        ChinesePen pen;
        RecordingCanvas canvas(100, 100);
        TipChain chain(pen);
        chain.Add(40, 50, 0.1f, 0).Render(&canvas);
        chain.Add(41, 50, 0.1f, c.from).Render(&canvas);
        canvas.ResetRecord();
        ChinesePenPoint6& last = chain.Add(42, 50, 0.1f, c.to);
        last.Render(&canvas);
        EXPECT_EQ(canvas.Invalidated().size(), c.sweptTips + 1) << c.from << " -> " << c.to;
    }
}

// Records the outline of every tip a point draws.
class OutlineCanvas : public RecordingCanvas {
public:
    using RecordingCanvas::RecordingCanvas;
    void SetPenShapePath(const gfx::GraphicsPath* path) override {
        outlines.push_back(*path);
        RecordingCanvas::SetPenShapePath(path);
    }
    std::vector<gfx::GraphicsPath> outlines;
};

// The tip outline as this test reads it from the rules: six points about the
// centre, turned by the angle; a cubic from each midpoint to the next around
// each point.
std::vector<gfx::PointF> ExpectedOutline(float cx, float cy, float h, double angleDegrees) {
    const float q = h * 0.5f, b = h * 5.0f / 6.0f, t = h / 5.0f;
    const auto side = static_cast<float>(std::sqrt(static_cast<double>(h * h - q * q)));
    const gfx::PointF offsets[6] = {{-b, -t}, {q, -side}, {h, 0}, {q, side}, {-b, t}, {-h, 0}};
    const double a = angleDegrees * std::numbers::pi / 180.0;
    gfx::PointF p[6];
    for (int i = 0; i < 6; ++i) {
        p[i] = {cx + static_cast<float>(offsets[i].X * std::cos(a) - offsets[i].Y * std::sin(a)),
                cy + static_cast<float>(offsets[i].X * std::sin(a) + offsets[i].Y * std::cos(a))};
    }
    std::vector<gfx::PointF> out;
    const auto mid = [&](int i) {
        const gfx::PointF& u = p[(i + 5) % 6];
        return gfx::PointF{(u.X + p[i].X) / 2, (u.Y + p[i].Y) / 2};
    };
    for (int i = 0; i < 6; ++i) {
        const gfx::PointF from = mid(i), to = mid((i + 1) % 6), c = p[i];
        out.push_back(from);
        out.push_back({(from.X + 2 * c.X) / 3, (from.Y + 2 * c.Y) / 3});
        out.push_back({(to.X + 2 * c.X) / 3, (to.Y + 2 * c.Y) / 3});
        out.push_back(to);
    }
    return out;
}

void ExpectOutline(const gfx::GraphicsPath& path, const std::vector<gfx::PointF>& expected, const char* what) {
    // Each cubic starts where the last ended: compare the distinct points.
    std::vector<gfx::PointF> want;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i % 4 == 0 && i > 0) continue;
        want.push_back(expected[i]);
    }
    const std::vector<gfx::PointF>& got = path.Points();
    ASSERT_GE(got.size(), want.size() - 1) << what;
    for (std::size_t i = 0; i + 1 < want.size() && i < got.size(); ++i) {
        EXPECT_NEAR(got[i].X, want[i].X, 2e-3) << what << " point " << i;
        EXPECT_NEAR(got[i].Y, want[i].Y, 2e-3) << what << " point " << i;
    }
}

// A tip turning from 355 to 5 degrees turns by 10: two tips are swept in, at
// the previous point's place, pressure and angle (355) and halfway (360, the
// head along +x), and the point's own tip at 5 follows.
TEST_F(ChinesePenPoint6Test, SweptTipsLieBetweenTheTwoTipsAcrossZeroDegrees) {
    m_pen.GetChineseProperties()->FromString("W=60;V=40");
    OutlineCanvas canvas(200, 200);
    TipChain chain(m_pen);
    chain.Add(40, 50, 0.15f, 0).Render(&canvas);
    chain.Add(44, 50, 0.15f, 0).Render(&canvas);
    ChinesePenPoint6& turned = chain.Add(48, 50, 0.15f, -5);
    turned.Render(&canvas);
    ASSERT_NEAR(turned.TipAngle(), 355.0, 1e-4);
    canvas.outlines.clear();
    ChinesePenPoint6& last = chain.Add(52, 51, 0.16f, 5);
    last.Render(&canvas);
    ASSERT_NEAR(last.TipAngle(), 5.0, 1e-4);
    ASSERT_EQ(canvas.outlines.size(), 3u);
    const float h0 = 0.15f * 60 * 0.5f;
    const float hMid = (0.15f + 0.5f * (0.16f - 0.15f)) * 60 * 0.5f;
    ExpectOutline(canvas.outlines[0], ExpectedOutline(48, 50, h0, 355.0), "first swept tip");
    ExpectOutline(canvas.outlines[1], ExpectedOutline(50, 50.5f, hMid, 360.0), "second swept tip");
    ExpectOutline(canvas.outlines[2], ExpectedOutline(52, 51, 0.16f * 60 * 0.5f, 5.0), "the point's own tip");
}

TEST_F(ChinesePenPoint6Test, HeavyTipsTurnWithALag) {
    struct Case {
        float pressure;
        double expectedTip;
    };
    // k = 1 / (previous pressure^2 * V), at most 1; V = 40.
    const Case cases[] = {{0.5f, 9.0}, {0.1f, 90.0}, {0.158f, 90.0}, {1.0f, 2.25}};
    for (const Case& c : cases) {
        ChinesePen pen;
        TipChain chain(pen);
        chain.Add(0, 0, c.pressure, 0).ComputeShape();
        chain.Add(1, 0, c.pressure, 0).ComputeShape();
        ChinesePenPoint6& p = chain.Add(1, 1, c.pressure, 90);
        p.ComputeShape();
        EXPECT_NEAR(p.MotionAngle(), 90.0, 1e-4);
        EXPECT_NEAR(p.TipAngle(), c.expectedTip, 1e-3) << c.pressure;
    }
    // V = 0 turns at once.
    ChinesePen pen;
    pen.GetProperties()->FromString("V=0");
    TipChain chain(pen);
    chain.Add(0, 0, 1.0f, 0).ComputeShape();
    chain.Add(1, 0, 1.0f, 0).ComputeShape();
    ChinesePenPoint6& p = chain.Add(1, 1, 1.0f, 90);
    p.ComputeShape();
    EXPECT_NEAR(p.TipAngle(), 90.0, 1e-4);
}

TEST_F(ChinesePenPoint6Test, TipAngleStaysWithinAFullTurn) {
    ChinesePen pen;
    TipChain chain(pen);
    chain.Add(0, 0, 0.1f, 0).ComputeShape();
    chain.Add(1, 0, 0.1f, -170).ComputeShape();  // tip -170: not wrapped (no update for the second point)
    ChinesePenPoint6& p = chain.Add(2, 0, 0.1f, 175);
    p.ComputeShape();
    EXPECT_NEAR(p.TipAngle(), 175.0, 1e-3);
    ChinesePenPoint6& q = chain.Add(3, 0, 0.1f, -100);  // 175 -> 260 (the same direction as -100)
    q.ComputeShape();
    EXPECT_NEAR(q.TipAngle(), 260.0, 1e-3);
}

TEST_F(ChinesePenPoint6Test, SharpTurnsLimitPressureDropsOnOddTurnCounts) {
    // Each point turns by 90 degrees, so the turn counter counts 1, 2, 3, ...
    ChinesePen pen;
    TipChain chain(pen);
    chain.Add(0, 0, 1.0f, 0).ComputeShape();
    chain.Add(1, 0, 1.0f, 0).ComputeShape();
    ChinesePenPoint6& first = chain.Add(1, 1, 0.5f, 90);  // counter 1: 1.0 -> at most a 30% drop
    first.ComputeShape();
    EXPECT_FLOAT_EQ(first.Pressure(), 0.7f);
    ChinesePenPoint6& second = chain.Add(0, 1, 0.2f, 180);  // counter 2: not limited
    second.ComputeShape();
    EXPECT_FLOAT_EQ(second.Pressure(), 0.2f);
    ChinesePenPoint6& third = chain.Add(0, 0, 0.1f, 270);  // counter 3: limited again
    third.ComputeShape();
    EXPECT_FLOAT_EQ(third.Pressure(), 0.14f);
    EXPECT_EQ(pen.TurnCounter(), 3);

    // Without turns nothing is limited.
    ChinesePen straight;
    TipChain line(straight);
    line.Add(0, 0, 1.0f, 0).ComputeShape();
    line.Add(1, 0, 1.0f, 0).ComputeShape();
    ChinesePenPoint6& drop = line.Add(2, 0, 0.2f, 0);
    drop.ComputeShape();
    EXPECT_FLOAT_EQ(drop.Pressure(), 0.2f);
    EXPECT_FLOAT_EQ(drop.TipWidth(), 18.0f * 0.2f);
}

TEST_F(ChinesePenPoint6Test, ASharpRiseMarksAPressureJumpThatKeepsTheHeadOnTheMotion) {
    ChinesePen pen;
    TipChain chain(pen);
    chain.Add(0, 0, 0.6f, 0).ComputeShape();
    chain.Add(1, 0, 0.6f, 0).ComputeShape();
    ChinesePenPoint6& p = chain.Add(1, 1, 0.9f, 90);  // counter 1, a rise of 50% above 0.6
    p.ComputeShape();
    EXPECT_TRUE(p.PressureJump());
    EXPECT_NEAR(p.TipAngle(), 90.0, 1e-4);  // no lag
}

TEST_F(ChinesePenPoint6Test, HalfWidthOfTwoIsACircleAndAboveIsTheOutline) {
    struct Case {
        float pressure;  // W 8: tip width 8 * pressure
        int points;
    };
    // The outline: six cubic pieces (19 points); the circle: four (13 points).
    const Case cases[] = {{0.5f, 13}, {0.55f, 19}, {0.0f, 13}};
    for (const Case& c : cases) {
        ChinesePen pen;
        pen.GetProperties()->FromString("W=8");
        RecordingCanvas canvas(100, 100);
        TipChain chain(pen);
        chain.Add(50, 50, c.pressure, 0).Render(&canvas);
        chain.Add(51, 50, c.pressure, 0).Render(&canvas);
        ASSERT_EQ(canvas.Invalidated().size(), 1u);
        ASSERT_TRUE(canvas.PenShapePath().has_value());
        EXPECT_EQ(canvas.PenShapePath()->GetPointCount(), c.points) << c.pressure;
        const gfx::Rect r = canvas.Invalidated().back();
        EXPECT_LE(r.X, 51 - 2);
        EXPECT_GE(r.X + r.Width, 51 + 2);
        EXPECT_LE(r.Y, 50 - 2);
        EXPECT_GE(r.Y + r.Height, 50 + 2);
    }
}

TEST_F(ChinesePenPoint6Test, OutlineTurnsItsHeadToTheAngle) {
    // h 6: P0 (-5, -1.2), P5 (-6, 0); the path starts at their midpoint M0.
    gfx::GraphicsPath along;
    ChinesePenPoint6::BuildTipPathAt(&along, 0, 0, 6, 3, 5, std::sqrt(27.0f), 1.2f, 0.0);
    ASSERT_EQ(along.GetPointCount(), 19);
    EXPECT_NEAR(along.Points()[0].X, -5.5f, 1e-5);
    EXPECT_NEAR(along.Points()[0].Y, -0.6f, 1e-5);
    gfx::RectF b;
    along.GetBounds(&b);
    EXPECT_GT(b.X + b.Width, 5.0f);  // head to +x
    EXPECT_LT(b.X + b.Width, 6.0f);  // the curve stays within its control polygon
    gfx::GraphicsPath down;
    ChinesePenPoint6::BuildTipPathAt(&down, 0, 0, 6, 3, 5, std::sqrt(27.0f), 1.2f, 90.0);
    EXPECT_NEAR(down.Points()[0].X, 0.6f, 1e-5);  // turned by 90: (x, y) -> (-y, x)
    EXPECT_NEAR(down.Points()[0].Y, -5.5f, 1e-5);
}

TEST_F(ChinesePenPoint6Test, SimulatedPressureFollowsTheSmoothedSpeed) {
    // A second apart, the smoothing takes the new speed almost fully, so each
    // point sees the previous point's speed: W 18, so 18 px per second is 1.
    struct Case {
        float speed;       // tip widths per second given to the smoothed speed
        float pressure;    // what the next point draws with
    };
    const Case cases[] = {{0.0f, 1.0f}, {11.0f, 1.0f}, {45.0f, 0.5f}, {60.0f, 0.2755f}, {78.6f, 0.0f}, {500.0f, 0.0f}};
    for (const Case& c : cases) {
        ChinesePenPointNP::ResetSmoothedSpeed();
        ChinesePen pen;
        TipChain chain(pen);
        chain.Add(0, 0, -1, 0, 0.0, 0.0f, true).ComputeShape();
        chain.Add(1, 0, -1, 0, 1000.0, c.speed * 18.0f, true).ComputeShape();
        EXPECT_NEAR(ChinesePenPointNP::GetSmoothedSpeed(), c.speed, 1e-3f);
        ChinesePenPoint6& p = chain.Add(2, 0, -1, 0, 2000.0, c.speed * 18.0f, true);
        p.ComputeShape();
        EXPECT_NEAR(p.Pressure(), c.pressure, 2e-3f) << c.speed;
    }
}

TEST_F(ChinesePenPoint6Test, FirstPointWithoutPressureDrawsAtFullPressure) {
    ChinesePen pen;
    TipChain chain(pen);
    ChinesePenPoint6& p = chain.Add(0, 0, -1, 0, 0.0, 0.0f, true);
    p.ComputeShape();
    EXPECT_FLOAT_EQ(p.Pressure(), 1.0f);
    EXPECT_FLOAT_EQ(p.TipWidth(), 18.0f);
    EXPECT_EQ(ChinesePenPointNP::GetSmoothedSpeed(), 0.0f);
}

}  // namespace
}  // namespace kelm
