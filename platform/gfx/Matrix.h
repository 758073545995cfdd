#pragma once

#include "platform/gfx/Types.h"

namespace kelm::gfx {

// A 2-D affine transform | m11 m12 0 |
//                        | m21 m22 0 |
//                        | dx  dy  1 |  applied to row vectors: p' = p * M.
// Prepending B to A gives B * A, so B applies to a point first.
class Matrix {
public:
    Matrix();  // identity
    Matrix(float m11, float m12, float m21, float m22, float dx, float dy);

    void Reset();
    Status Translate(float offsetX, float offsetY, MatrixOrder order = MatrixOrder::Prepend);
    Status Scale(float scaleX, float scaleY, MatrixOrder order = MatrixOrder::Prepend);
    // Degrees; positive turns +x towards +y.
    Status Rotate(float angleDegrees, MatrixOrder order = MatrixOrder::Prepend);
    Status Multiply(const Matrix& other, MatrixOrder order = MatrixOrder::Prepend);
    // InvalidParameter, matrix unchanged, when the matrix is singular.
    Status Invert();

    bool IsInvertible() const;
    bool IsIdentity() const;

    void TransformPoints(PointF* points, int count) const;
    // Transforms in floating point and rounds each coordinate to the nearest integer.
    void TransformPoints(Point* points, int count) const;
    // Transforms directions: the translation does not apply.
    void TransformVectors(PointF* vectors, int count) const;

    // m11, m12, m21, m22, dx, dy.
    void GetElements(float elements[6]) const;
    float M11() const { return m_m[0]; }
    float M12() const { return m_m[1]; }
    float M21() const { return m_m[2]; }
    float M22() const { return m_m[3]; }
    float OffsetX() const { return m_m[4]; }
    float OffsetY() const { return m_m[5]; }

    friend bool operator==(const Matrix& a, const Matrix& b);

private:
    float m_m[6];
};

}  // namespace kelm::gfx
