/*
 * Checks the affine Matrix against hand-worked points: what Prepend and Append mean for a scale,
 * translation, rotation or whole matrix, inversion and its refusals, how integer points round and
 * saturate, and that vectors skip the translation.
 */
#include "platform/gfx/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelm::gfx {
namespace {

// Transforms a copy of one point, so an expected value can be written inline.
PointF Apply(const Matrix& m, PointF p) {
    m.TransformPoints(&p, 1);
    return p;
}

TEST(Matrix, PrependAppliesFirstAndAppendLast) {
    Matrix prepend;
    prepend.Scale(2.0f, 3.0f);
    prepend.Translate(10.0f, 20.0f, MatrixOrder::Prepend);  // translate, then scale
    // The translation reaches the point first: (1+10)*2 = 22 and (1+20)*3 = 63.
    EXPECT_EQ(Apply(prepend, {1.0f, 1.0f}), (PointF{22.0f, 63.0f}));

    Matrix append;
    append.Scale(2.0f, 3.0f);
    append.Translate(10.0f, 20.0f, MatrixOrder::Append);  // scale, then translate
    // The scale reaches the point first: 1*2+10 = 12 and 1*3+20 = 23.
    EXPECT_EQ(Apply(append, {1.0f, 1.0f}), (PointF{12.0f, 23.0f}));
}

TEST(Matrix, RotateTurnsXTowardsY) {
    Matrix m;
    m.Rotate(90.0f);
    const PointF p = Apply(m, {1.0f, 0.0f});
    EXPECT_NEAR(p.X, 0.0f, 1e-6f);
    EXPECT_NEAR(p.Y, 1.0f, 1e-6f);

    // Translate then rotate, both prepended: points are rotated first, then moved.
    Matrix dab;
    dab.Translate(100.0f, 50.0f);
    dab.Rotate(90.0f);
    // Rotating (10, 0) by 90 degrees gives (0, 10), and moving that by (100, 50) gives (100, 60).
    const PointF q = Apply(dab, {10.0f, 0.0f});
    EXPECT_NEAR(q.X, 100.0f, 1e-4f);
    EXPECT_NEAR(q.Y, 60.0f, 1e-4f);
}

TEST(Matrix, MultiplyOrder) {
    const Matrix move(1, 0, 0, 1, 5, 0);
    const Matrix scale(2, 0, 0, 2, 0, 0);
    Matrix a = scale;
    // The argument's transform runs first: (1+5)*2 = 12 and 1*2 = 2.
    a.Multiply(move, MatrixOrder::Prepend);  // move first
    EXPECT_EQ(Apply(a, {1, 1}), (PointF{12, 2}));
    Matrix b = scale;
    // The argument's transform runs last: 1*2+5 = 7 and 1*2 = 2.
    b.Multiply(move, MatrixOrder::Append);  // move last
    EXPECT_EQ(Apply(b, {1, 1}), (PointF{7, 2}));
}

TEST(Matrix, InvertUndoesAndFailsWhenSingular) {
    Matrix m;
    m.Translate(3.0f, -7.0f);
    m.Rotate(30.0f);
    m.Scale(2.0f, 0.5f);
    Matrix inverse = m;
    ASSERT_EQ(inverse.Invert(), Status::Ok);
    const PointF p = Apply(inverse, Apply(m, {5.0f, 9.0f}));
    EXPECT_NEAR(p.X, 5.0f, 1e-4f);
    EXPECT_NEAR(p.Y, 9.0f, 1e-4f);

    // Its linear part has determinant 1*4 - 2*2 = 0, and the equality check after the refusal
    // shows Invert leaves it as it was.
    Matrix singular(1, 2, 2, 4, 5, 6);
    EXPECT_FALSE(singular.IsInvertible());
    EXPECT_EQ(singular.Invert(), Status::InvalidParameter);
    EXPECT_EQ(singular, Matrix(1, 2, 2, 4, 5, 6));
    Matrix zero(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(zero.Invert(), Status::InvalidParameter);
    Matrix nan(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1, 0, 0);
    EXPECT_EQ(nan.Invert(), Status::InvalidParameter);
}

TEST(Matrix, IntegerPointsRoundToNearest) {
    struct Case {
        float dx;
        int x;
        int expected;
    };
    // Each case adds dx to x, and halves go up: 0+0.5 gives 1, 0-0.5 gives 0, 1+1.5 gives 3, 0-1.5
    // gives -1.
    const Case cases[] = {
        {0.5f, 0, 1}, {0.49f, 0, 0}, {-0.5f, 0, 0}, {-0.51f, 0, -1}, {1.5f, 1, 3}, {-1.5f, 0, -1}, {0.0f, -7, -7},
    };
    for (const Case& c : cases) {
        Matrix m(1, 0, 0, 1, c.dx, 0);
        Point p{c.x, 4};
        m.TransformPoints(&p, 1);
        EXPECT_EQ(p.X, c.expected) << "dx " << c.dx << " x " << c.x;
        EXPECT_EQ(p.Y, 4);
    }
    // Out-of-range and non-finite results saturate instead of overflowing.
    Matrix huge(1e30f, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0, 0);
    // X becomes 1e30, beyond any int, and clamps to the largest int; Y becomes NaN and comes out
    // as 0.
    Point p{1, 1};
    huge.TransformPoints(&p, 1);
    EXPECT_EQ(p.X, std::numeric_limits<int>::max());
    EXPECT_EQ(p.Y, 0);
}

TEST(Matrix, VectorsIgnoreTranslation) {
    Matrix m(2, 0, 0, 3, 100, 100);
    PointF v{1, 1};
    // Only the scale applies: (1*2, 1*3).
    m.TransformVectors(&v, 1);
    EXPECT_EQ(v, (PointF{2, 3}));
    EXPECT_FALSE(m.IsIdentity());
    m.Reset();
    EXPECT_TRUE(m.IsIdentity());
}

}  // namespace
}  // namespace kelm::gfx
