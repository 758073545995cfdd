/*
 * Checks how GraphicsPath groups its Add calls into figures, read back through ToString, where M
 * starts a figure, L and C add lines and cubic curves, and Z closes it; also bounds, refused
 * counts, cloning and transforms.
 */
#include "platform/gfx/GraphicsPath.h"

#include <gtest/gtest.h>

namespace kelm::gfx {
namespace {

TEST(GraphicsPath, AddsContinueTheOpenFigure) {
    GraphicsPath path;
    path.AddLine(0, 0, 10, 0);
    path.AddLine(10, 0, 10, 10);  // starts where the figure ends: continues it
    path.AddLine(20, 20, 30, 20);  // starts elsewhere: joined by a line
    path.AddBezier({30, 20}, {40, 20}, {40, 30}, {30, 30});
    path.CloseFigure();
    EXPECT_EQ(path.ToString(), "M 0 0 L 10 0 L 10 10 L 20 20 L 30 20 C 40 20 40 30 30 30 Z");
    // After a close, the next add opens a new figure with M.
    path.AddLine(1.5f, 2.25f, 3, 4);
    EXPECT_EQ(path.ToString(), "M 0 0 L 10 0 L 10 10 L 20 20 L 30 20 C 40 20 40 30 30 30 Z M 1.5 2.25 L 3 4");
}

TEST(GraphicsPath, ClosedShapesMakeTheirOwnFigures) {
    GraphicsPath path;
    path.AddLine(0, 0, 1, 1);
    path.AddRectangle({2, 3, 4, 5});
    const PointF tri[3] = {{0, 0}, {4, 0}, {0, 4}};
    path.AddPolygon(tri, 3);
    EXPECT_EQ(path.ToString(), "M 0 0 L 1 1 M 2 3 L 6 3 L 6 8 L 2 8 Z M 0 0 L 4 0 L 0 4 Z");

    GraphicsPath ellipse;
    ellipse.AddEllipse(0, 0, 20, 10);
    // 13 points: a start and four cubic segments, the last flagged as closing the figure.
    EXPECT_EQ(ellipse.GetPointCount(), 13);
    EXPECT_EQ(ellipse.Types().front(), GraphicsPath::kStart);
    EXPECT_EQ(ellipse.Types().back(), GraphicsPath::kBezier | GraphicsPath::kCloseFlag);
    RectF bounds;
    ellipse.GetBounds(&bounds);
    EXPECT_EQ(bounds, (RectF{0, 0, 20, 10}));
}

TEST(GraphicsPath, StartAndCloseAllFigures) {
    GraphicsPath path;
    path.AddLine(0, 0, 1, 0);
    path.StartFigure();
    path.AddLine(1, 0, 2, 0);  // a new figure even though it starts at the last point
    path.CloseAllFigures();
    EXPECT_EQ(path.ToString(), "M 0 0 L 1 0 Z M 1 0 L 2 0 Z");
    path.Reset();
    EXPECT_EQ(path.GetPointCount(), 0);
    EXPECT_EQ(path.ToString(), "");
}

TEST(GraphicsPath, RefusesBadCounts) {
    GraphicsPath path;
    const PointF pts[5] = {};
    // Bézier points must number 1 + 3n, so 5 and 1 are refused, as are a 2-point polygon and a
    // null array; refused calls add no points.
    EXPECT_EQ(path.AddBeziers(pts, 5), Status::InvalidParameter);
    EXPECT_EQ(path.AddBeziers(pts, 1), Status::InvalidParameter);
    EXPECT_EQ(path.AddPolygon(pts, 2), Status::InvalidParameter);
    EXPECT_EQ(path.AddLines(static_cast<const PointF*>(nullptr), 2), Status::InvalidParameter);
    EXPECT_EQ(path.GetPointCount(), 0);
}

TEST(GraphicsPath, BoundsFloatIntegerAndTransformed) {
    GraphicsPath empty;
    RectF f{1, 1, 1, 1};
    empty.GetBounds(&f);
    // An empty path writes an all-zero rectangle over whatever f held.
    EXPECT_EQ(f, RectF{});

    GraphicsPath path;
    const Point pts[3] = {{-3, 2}, {7, 5}, {1, -4}};
    path.AddLines(pts, 3);
    path.AddLine(1.25f, -4.5f, 2.5f, 5.5f);
    path.GetBounds(&f);
    // The points span x −3 to 7 and y −4.5 to 5.5.
    EXPECT_EQ(f, (RectF{-3, -4.5f, 10, 10}));
    Rect r;
    path.GetBounds(&r);
    // Integer bounds widen outward to whole units: y −5 to 6, 11 high.
    EXPECT_EQ(r, (Rect{-3, -5, 10, 11}));

    Matrix scale(2, 0, 0, 2, 1, 0);
    // Scaling by 2 and shifting x by 1 maps x to −5…15 and y to −9…11.
    path.GetBounds(&f, &scale);
    EXPECT_EQ(f, (RectF{-5, -9, 20, 20}));
}

TEST(GraphicsPath, CloneIsIndependentAndTransformMovesPoints) {
    GraphicsPath path(FillMode::Winding);
    path.AddLine(0, 0, 10, 0);
    // Clone copies the points and the fill mode; transforming the original leaves the copy as it
    // was.
    GraphicsPath copy = path.Clone();
    path.Transform(Matrix(1, 0, 0, 1, 5, 5));
    EXPECT_EQ(path.ToString(), "M 5 5 L 15 5");
    EXPECT_EQ(copy.ToString(), "M 0 0 L 10 0");
    EXPECT_EQ(copy.GetFillMode(), FillMode::Winding);
}

}  // namespace
}  // namespace kelm::gfx
