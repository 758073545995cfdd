/*
 * Implements a 2-D affine transform held as six floats (m11, m12, m21, m22, dx, dy) and applied to
 * row vectors. Products are computed in double and rounded to float once. Scale and Rotate build a
 * matrix and pass it to Multiply, which places it before (Prepend) or after (Append) the current
 * transform. Translate updates only the offsets directly. Invert checks IsInvertible first and
 * changes nothing when it refuses.
 */
#include "platform/gfx/Matrix.h"

#include <cmath>
#include <numbers>

#include "platform/gfx/Numeric.h"

namespace kelm::gfx {

namespace {

// a * b for row vectors: a applies to a point first.
void Product(const float a[6], const float b[6], float out[6]) {
    // Row of a times column of b. Example: a = scale 2 (2,0,0,2,0,0), b = translate (1,0,0,1,5,0)
    // gives offset r4 = 5, so point (1,0) goes to (2,0) and then to (7,0).
    const double r0 = double(a[0]) * b[0] + double(a[1]) * b[2];
    const double r1 = double(a[0]) * b[1] + double(a[1]) * b[3];
    const double r2 = double(a[2]) * b[0] + double(a[3]) * b[2];
    const double r3 = double(a[2]) * b[1] + double(a[3]) * b[3];
    const double r4 = double(a[4]) * b[0] + double(a[5]) * b[2] + b[4];
    const double r5 = double(a[4]) * b[1] + double(a[5]) * b[3] + b[5];
    out[0] = static_cast<float>(r0);
    out[1] = static_cast<float>(r1);
    out[2] = static_cast<float>(r2);
    out[3] = static_cast<float>(r3);
    out[4] = static_cast<float>(r4);
    out[5] = static_cast<float>(r5);
}

}  // namespace

Matrix::Matrix() : m_m{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f} {}

Matrix::Matrix(float m11, float m12, float m21, float m22, float dx, float dy) : m_m{m11, m12, m21, m22, dx, dy} {}

void Matrix::Reset() { *this = Matrix(); }

Status Matrix::Multiply(const Matrix& other, MatrixOrder order) {
    float out[6];
    if (order == MatrixOrder::Prepend) {
        // Prepend: other acts on a point first, so it is the left operand.
        Product(other.m_m, m_m, out);
    } else {
        Product(m_m, other.m_m, out);
    }
    // Writing through out lets Product read m_m unchanged even when other is *this.
    for (int i = 0; i < 6; ++i) m_m[i] = out[i];
    return Status::Ok;
}

Status Matrix::Translate(float offsetX, float offsetY, MatrixOrder order) {
    if (order == MatrixOrder::Prepend) {
        // Exact for the common case: the offset goes through the linear part only.
        const double dx = double(offsetX) * m_m[0] + double(offsetY) * m_m[2] + m_m[4];
        const double dy = double(offsetX) * m_m[1] + double(offsetY) * m_m[3] + m_m[5];
        m_m[4] = static_cast<float>(dx);
        m_m[5] = static_cast<float>(dy);
    } else {
        // Append: the translation comes last, so only the offsets move and the linear part is
        // unchanged.
        m_m[4] += offsetX;
        m_m[5] += offsetY;
    }
    return Status::Ok;
}

Status Matrix::Scale(float scaleX, float scaleY, MatrixOrder order) {
    return Multiply(Matrix(scaleX, 0.0f, 0.0f, scaleY, 0.0f, 0.0f), order);
}

Status Matrix::Rotate(float angleDegrees, MatrixOrder order) {
    // cos(pi/2) is not exactly 0 in double, so Rotate(90) leaves a tiny nonzero m11 rather than an
    // exact zero.
    const double radians = double(angleDegrees) * std::numbers::pi / 180.0;
    const float c = static_cast<float>(std::cos(radians));
    const float s = static_cast<float>(std::sin(radians));
    // In row-vector form (1,0) maps to (c, s).
    return Multiply(Matrix(c, s, -s, c, 0.0f, 0.0f), order);
}

namespace {
// Only the linear part decides invertibility; the offsets do not enter.
double Determinant(const float m[6]) { return double(m[0]) * m[3] - double(m[1]) * m[2]; }
}  // namespace

bool Matrix::IsInvertible() const {
    const double det = Determinant(m_m);
    // A non-finite offset would make the inverse's offsets non-finite, so every element is
    // checked.
    if (det == 0.0 || !std::isfinite(det)) return false;
    for (float v : m_m) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

Status Matrix::Invert() {
    if (!IsInvertible()) return Status::InvalidParameter;
    const double det = Determinant(m_m);
    const double a = m_m[0], b = m_m[1], c = m_m[2], d = m_m[3], e = m_m[4], f = m_m[5];
    // The new offset is -(e, f) times the inverse linear part. Example: translate (5, 0) has det 1
    // and gives r4 = (0 - 1 * 5) / 1 = -5.
    const double r[6] = {d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
    // A tiny nonzero det can push the quotients to infinity; the check runs before any element is
    // stored, so a refusal leaves the matrix unchanged.
    for (double v : r) {
        if (!std::isfinite(v)) return Status::InvalidParameter;
    }
    for (int i = 0; i < 6; ++i) m_m[i] = static_cast<float>(r[i]);
    return Status::Ok;
}

// Exact comparison: a matrix rotated by 360 degrees usually fails it.
bool Matrix::IsIdentity() const {
    return m_m[0] == 1.0f && m_m[1] == 0.0f && m_m[2] == 0.0f && m_m[3] == 1.0f && m_m[4] == 0.0f &&
           m_m[5] == 0.0f;
}

void Matrix::TransformPoints(PointF* points, int count) const {
    if (!points) return;
    for (int i = 0; i < count; ++i) {
        const double x = points[i].X, y = points[i].Y;
        points[i].X = static_cast<float>(x * m_m[0] + y * m_m[2] + m_m[4]);
        points[i].Y = static_cast<float>(x * m_m[1] + y * m_m[3] + m_m[5]);
    }
}

void Matrix::TransformPoints(Point* points, int count) const {
    if (!points) return;
    for (int i = 0; i < count; ++i) {
        const double x = points[i].X, y = points[i].Y;
        const float tx = static_cast<float>(x * m_m[0] + y * m_m[2] + m_m[4]);
        const float ty = static_cast<float>(x * m_m[1] + y * m_m[3] + m_m[5]);
        // Halves round up and out-of-range values saturate: 2.5 gives 3, -2.5 gives -2.
        points[i].X = RoundToInt(tx);
        points[i].Y = RoundToInt(ty);
    }
}

void Matrix::TransformVectors(PointF* vectors, int count) const {
    if (!vectors) return;
    for (int i = 0; i < count; ++i) {
        const double x = vectors[i].X, y = vectors[i].Y;
        vectors[i].X = static_cast<float>(x * m_m[0] + y * m_m[2]);
        vectors[i].Y = static_cast<float>(x * m_m[1] + y * m_m[3]);
    }
}

void Matrix::GetElements(float elements[6]) const {
    for (int i = 0; i < 6; ++i) elements[i] = m_m[i];
}

// Exact float comparison: 0.0 equals -0.0, and a NaN element makes the matrices unequal.
bool operator==(const Matrix& a, const Matrix& b) {
    for (int i = 0; i < 6; ++i) {
        if (a.m_m[i] != b.m_m[i]) return false;
    }
    return true;
}

}  // namespace kelm::gfx
