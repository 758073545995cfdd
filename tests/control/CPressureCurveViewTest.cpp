/*
 * Tests CPressureCurveView, an editor for a pressure curve held in a PressureCurveTable through a
 * PressureCurveRef. The tests cover loading and storing points in hundredths of the curve's units,
 * the plot layout and its scale, hit testing and insertion, drags under mouse capture, the
 * straightening that drops points near a chord, and the painted back buffer. Each test gets a
 * fresh fixture: a 250 × 250 top-level view wired to an empty table. Points either come from
 * LoadPoints or are set directly with SetPoints. Mouse input is injected and then pumped, so the
 * handlers have run before each check.
 */
#include "control/CPressureCurveView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "control/PressureCurveRef.h"
#include "platform/gfx/Bitmap.h"
#include "platform/win/MessagePump.h"

namespace kelm {
namespace {

using Point = CPressureCurveView::CurvePoint;
using Points = std::vector<Point>;

// A view of 250 × 250 pixels: the plot is 200 × 200 pixels from (30, 20), so
// a curve point (x, y) lies at pixel (30 + 2x, 220 - 2y).
class PressureCurveViewTest : public ::testing::Test {
protected:
    // The insertion test relies on SetMaxCount taking the table's capacity: it fills the curve
    // with 16 points and expects no more, and a view never given a curve (bare) inserts nothing.
    void SetUp() override {
        ASSERT_TRUE(view.CreateTopLevel(250, 250, "curve"));
        view.SetCurveRef(&curveRef);
        view.SetMaxCount(PressureCurveTable::kMaxPoints);
    }

    // These invert the fixture's layout, truncating toward zero: Px(50) = 130 and Py(20) = 180.
    // Pixel y grows downward, so the curve's top (y = 100) is pixel row 20.
    static int Px(float x) { return static_cast<int>(30 + 2 * x); }
    static int Py(float y) { return static_cast<int>(220 - 2 * y); }

    // Only the button-up message goes without MK_LBUTTON, so every move counts as a move with the
    // button held. PumpMessages delivers the injected message before the caller checks anything.
    void Mouse(win::UINT message, int x, int y) {
        view.InjectMouse(message, x, y, message == win::WM_LBUTTONUP ? 0 : win::MK_LBUTTON);
        win::PumpMessages();
    }

    // Declaration order matters because curveRef points at table and the view keeps a pointer to
    // curveRef. Members are destroyed in reverse order, so the view goes first.
    PressureCurveTable table;
    PressureCurveRef curveRef{&table};
    CPressureCurveView view;
};

// With the curve off, LoadPoints gives the diagonal (0, 0) to (100, 100). Once the text has set
// points and the view is enabled, each coordinate is multiplied by 100, so (0.5 0.8) loads as (50,
// 80).
TEST_F(PressureCurveViewTest, LoadsTheCurveInHundredthsOrTheDiagonalWhenTheCurveIsOff) {
    view.LoadPoints();
    EXPECT_FALSE(view.IsEnabled());
    EXPECT_EQ(view.Points(), (Points{{0, 0}, {100, 100}}));

    ASSERT_TRUE(curveRef.FromText("(0 0.1), (0.5 0.8), (1 1)"));
    view.SetEnabled(true);
    view.LoadPoints();
    EXPECT_TRUE(view.IsEnabled());
    ASSERT_EQ(view.Points().size(), 3u);
    EXPECT_FLOAT_EQ(view.Points()[0].y, 10.0f);
    EXPECT_FLOAT_EQ(view.Points()[1].x, 50.0f);
    EXPECT_FLOAT_EQ(view.Points()[1].y, 80.0f);
}

// Both the loaded finite extremes and a set holding infinities and NaN must paint. Pixel (30, 220)
// is the plot's lower-left corner, where point (0, 0) lies, and masking with 0xFFFFFF checks that
// its colour bits are black whatever the alpha.
TEST_F(PressureCurveViewTest, PointsFarOutsideThePlotDrawWithoutFault) {
    // A curve text may put points anywhere; the drawing saturates at the
    // window's pixel range instead of overflowing.
    ASSERT_TRUE(curveRef.FromText("(0 0), (1e30 -1e30), (-3e38 3e38), (1 1)"));
    view.SetEnabled(true);
    view.LoadPoints();
    ASSERT_EQ(view.Points().size(), 4u);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The initializer list holds copies, so SetPoints never receives the vector it is about to
    // replace.
    for (const Points& points : {view.Points(), Points{{0, 0}, {nan, inf}, {-inf, nan}, {100, 100}}}) {
        view.SetPoints(points);
        view.Invalidate();
        view.UpdateWindow();
        // The curve's first point still shows at the plot's corner.
        EXPECT_EQ(view.GetBackBuffer()->Row(220)[30] & 0xFFFFFF, 0u);
    }
}

TEST_F(PressureCurveViewTest, StoresThePointsWhenEnabledAndSwitchesTheCurveOffOtherwise) {
    view.SetPoints({{0, 0}, {40, 70}, {100, 100}});
    view.StorePoints();
    EXPECT_EQ(curveRef.ToText(), "(0.000 0.000), (0.400 0.700), (1.000 1.000)");
    view.SetEnabled(false);
    view.StorePoints();
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(curveRef.ToText(), "");
}

// At the fixture's size the plot spans 200 pixels for 100 units, a scale of 2. For windows smaller
// than the margins, down to 0 × 0, both scales stay positive, so mapping a pixel back to curve
// units still gives finite numbers.
TEST_F(PressureCurveViewTest, LayoutKeepsTheMarginsAndAPositiveScaleForTinyWindows) {
    EXPECT_EQ(view.GetPlotRect(), (gfx::Rect{30, 20, 200, 200}));
    EXPECT_FLOAT_EQ(view.GetXScale(), 2.0f);
    for (const auto& [w, h] : {std::pair{50, 50}, {10, 80}, {80, 30}, {0, 0}}) {
        view.UpdateLayout(w, h);
        EXPECT_GT(view.GetXScale(), 0.0f) << w << "x" << h;
        EXPECT_GT(view.GetYScale(), 0.0f) << w << "x" << h;
        const Point p = view.PixelToCurve(40, 40);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << w << "x" << h;
    }
}

// Every case starts from (0, 0), (50, 20), (100, 100). A hit means a point ends up selected,
// either an existing one within three units or a new one inserted on a segment, and selected is
// its index after any insertion. For example, (25, 12) lies near the first chord, whose y at x =
// 25 is 10, so a point is inserted at index 1. Point (100, 104) is 4 units from the last point,
// which is outside the radius.
TEST_F(PressureCurveViewTest, HitTestSelectsWithinThreeUnitsAndInsertsOnASegment) {
    struct Case {
        const char* what;
        float x, y;       // the click in curve units
        bool hit;
        int selected;
        std::size_t count;  // points after the click
    };
    const Case cases[] = {
        {"on a point", 50.5f, 21.0f, true, 1, 3},
        {"2.5 units from a point", 52.5f, 20.0f, true, 1, 3},
        {"near a segment's interior inserts", 25.0f, 12.0f, true, 1, 4},
        {"near the last segment inserts", 75.0f, 61.0f, true, 2, 4},
        {"far from everything", 20.0f, 60.0f, false, -1, 3},
        {"beyond the last point", 100.0f, 104.0f, false, -1, 3},
    };
    for (const Case& c : cases) {
        view.SetPoints({{0, 0}, {50, 20}, {100, 100}});
        EXPECT_EQ(view.HitTestOrInsert(Px(c.x), Py(c.y)), c.hit) << c.what;
        EXPECT_EQ(view.GetSelectedIndex(), c.selected) << c.what;
        EXPECT_EQ(view.Points().size(), c.count) << c.what;
    }
    // The inserted point lies on the segment, at the click's projection.
    view.SetPoints({{0, 0}, {100, 100}});
    // The click (40, 42) projects onto the diagonal at ((40 + 42) / 2, same) = (41, 41), which is
    // what the next two checks require.
    ASSERT_TRUE(view.HitTestOrInsert(Px(40), Py(42)));
    ASSERT_EQ(view.Points().size(), 3u);
    EXPECT_NEAR(view.Points()[1].x, view.Points()[1].y, 1e-4f);
    EXPECT_NEAR(view.Points()[1].x, 41.0f, 0.5f);
}

// Sixteen evenly spaced diagonal points fill the curve. A click near the first segment is refused,
// but a click on an existing point still selects it. While the view is disabled, even a click
// exactly on a point misses.
TEST_F(PressureCurveViewTest, NoInsertBeyondTheMaximumAndNothingWhileDisabled) {
    Points full;
    for (int i = 0; i < 16; ++i) full.push_back({i * 100.0f / 15, i * 100.0f / 15});
    view.SetPoints(full);
    EXPECT_FALSE(view.HitTestOrInsert(Px(3.3f), Py(3.4f)));
    EXPECT_EQ(view.Points().size(), 16u);
    EXPECT_TRUE(view.HitTestOrInsert(Px(full[3].x), Py(full[3].y)));  // selecting still works

    view.SetPoints({{0, 0}, {100, 100}});
    view.SetEnabled(false);
    EXPECT_FALSE(view.HitTestOrInsert(Px(0), Py(0)));
    EXPECT_FALSE(view.HitTestOrInsert(Px(50), Py(50)));
    EXPECT_EQ(view.Points().size(), 2u);

    // Without a curve there is no maximum: nothing is ever inserted.
    CPressureCurveView bare;
    ASSERT_TRUE(bare.CreateTopLevel(250, 250, "bare"));
    bare.SetPoints({{0, 0}, {100, 100}});
    EXPECT_FALSE(bare.HitTestOrInsert(Px(50), Py(50)));
}

// The drag keeps x between the neighbours (0 and 100) and y on the plot. So (-400, -400), up and
// left of the plot, gives (0, 100), and (900, 900) gives (100, 0). The release at (900, 900) still
// reaches the view through the capture; it ends the drag without moving the point from (60, 20).
TEST_F(PressureCurveViewTest, ADragHoldsTheMouseAndEndsOnAReleaseOutsideTheWindow) {
    view.SetPoints({{0, 0}, {50, 50}, {100, 100}});
    Mouse(win::WM_LBUTTONDOWN, Px(50), Py(50));
    EXPECT_TRUE(view.IsDragging());
    EXPECT_EQ(win::Window::GetCapture(), view.GetHandle());
    Mouse(win::WM_MOUSEMOVE, Px(30), Py(70));
    EXPECT_EQ(view.Points()[1], (Point{30, 70}));
    // Far outside: the point stays on the plot and between its neighbours.
    Mouse(win::WM_MOUSEMOVE, -400, -400);
    EXPECT_EQ(view.Points()[1], (Point{0, 100}));
    Mouse(win::WM_MOUSEMOVE, 900, 900);
    EXPECT_EQ(view.Points()[1], (Point{100, 0}));
    Mouse(win::WM_MOUSEMOVE, Px(60), Py(20));
    Mouse(win::WM_LBUTTONUP, 900, 900);
    EXPECT_FALSE(view.IsDragging());
    EXPECT_EQ(view.GetSelectedIndex(), -1);
    EXPECT_TRUE(win::Window::GetCapture().IsNull());
    EXPECT_EQ(view.Points(), (Points{{0, 0}, {60, 20}, {100, 100}}));
    // Moves after the release change nothing.
    Mouse(win::WM_MOUSEMOVE, Px(10), Py(10));
    EXPECT_EQ(view.Points()[1], (Point{60, 20}));
}

// The right neighbour at x = 60 stops the dragged point's x, while its y follows the mouse down to
// 10.
TEST_F(PressureCurveViewTest, APointDraggedPastANeighbourStopsAtItsX) {
    view.SetPoints({{0, 0}, {30, 60}, {60, 70}, {100, 100}});
    Mouse(win::WM_LBUTTONDOWN, Px(30), Py(60));
    Mouse(win::WM_MOUSEMOVE, Px(90), Py(10));
    EXPECT_EQ(view.Points()[1], (Point{60, 10}));
    Mouse(win::WM_LBUTTONUP, Px(90), Py(10));
    // Whatever the straightening left, the curve runs left to right.
    const Points& points = view.Points();
    for (std::size_t i = 1; i < points.size(); ++i) EXPECT_LE(points[i - 1].x, points[i].x);
}

// Another window taking the capture ends the drag with no button release, and later moves leave
// the point where it was.
TEST_F(PressureCurveViewTest, LosingTheCaptureEndsTheDrag) {
    view.SetPoints({{0, 0}, {50, 30}, {100, 100}});
    Mouse(win::WM_LBUTTONDOWN, Px(50), Py(30));
    ASSERT_TRUE(view.IsDragging());
    CPressureCurveView other;
    ASSERT_TRUE(other.CreateTopLevel(100, 100, "other"));
    other.SetCapture();
    EXPECT_FALSE(view.IsDragging());
    Mouse(win::WM_MOUSEMOVE, Px(20), Py(90));
    EXPECT_EQ(view.Points()[1], (Point{50, 30}));
    // Frees the capture that other holds, so it does not carry into the next test.
    win::Window::ReleaseCapture();
}

// (50, 50) lies on the chord from (0, 0) to (100, 100), so the release removes it.
TEST_F(PressureCurveViewTest, ReleasingOnTheStraightLineRemovesThePoint) {
    view.SetPoints({{0, 0}, {50, 20}, {100, 100}});
    Mouse(win::WM_LBUTTONDOWN, Px(50), Py(20));
    Mouse(win::WM_MOUSEMOVE, Px(50), Py(50));
    Mouse(win::WM_LBUTTONUP, Px(50), Py(50));
    EXPECT_EQ(view.Points(), (Points{{0, 0}, {100, 100}}));
}

// A middle point goes when it lies within 0.1 of its neighbours' chord or beyond the chord's end,
// as (60, 50) lies past (40, 40). When both ends of the chord are equal, nothing is removed.
TEST_F(PressureCurveViewTest, StraighteningFollowsTheChordsOfTheRemovedPoints) {
    struct Case {
        const char* what;
        Points before;
        Points after;
    };
    const Case cases[] = {
        {"a bend is kept", {{0, 0}, {50, 20}, {100, 100}}, {{0, 0}, {50, 20}, {100, 100}}},
        {"within 0.1 of the chord goes", {{0, 0}, {50, 50.05f}, {100, 100}}, {{0, 0}, {100, 100}}},
        {"beyond the chord goes", {{0, 0}, {60, 50}, {40, 40}}, {{0, 0}, {40, 40}}},
        {"a zero-length chord removes nothing", {{10, 10}, {50, 20}, {10, 10}}, {{10, 10}, {50, 20}, {10, 10}}},
        {"two points stay", {{0, 0}, {100, 100}}, {{0, 0}, {100, 100}}},
        // After (40, 40) goes, it is still the left end of the next chord, and
        // from there (50, 50) lies beyond the chord to (55, 0).
        {"a removed point still ends the next chord",
         {{0, 0}, {40, 40}, {50, 50}, {55, 0}, {100, 100}},
         {{0, 0}, {100, 100}}},
    };
    for (const Case& c : cases) {
        view.SetPoints(c.before);
        view.RemoveStraightPoints();
        EXPECT_EQ(view.Points(), c.after) << c.what;
    }
}

// The painting is black on white. Point (10, 35) maps to a grid-line pixel and (15, 35) to a pixel
// inside a cell. The label "100" is detected by finding more than ten non-white pixels left of the
// plot, within six rows of row 20.
TEST_F(PressureCurveViewTest, PaintsTheGridAndThePoints) {
    view.SetPoints({{0, 0}, {50, 20}, {100, 100}});
    view.Invalidate();
    view.UpdateWindow();
    const gfx::Bitmap& pixels = *view.GetBackBuffer();
    const auto at = [&](int x, int y) { return pixels.Row(y)[x]; };
    EXPECT_EQ(at(Px(50), Py(20)), 0xFF000000u);       // a point's centre
    EXPECT_EQ(at(Px(10), Py(35)), 0xFF000000u);       // a grid line
    EXPECT_EQ(at(Px(15), Py(35)), 0xFFFFFFFFu);       // inside a grid cell
    int labelInk = 0;                                  // "100" left of the top line
    for (int y = Py(100) - 6; y <= Py(100) + 6; ++y)
        for (int x = 5; x < 29; ++x) labelInk += at(x, y) != 0xFFFFFFFFu;
    EXPECT_GT(labelInk, 10);
}

}  // namespace
}  // namespace kelm
