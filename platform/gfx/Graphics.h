#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brushes.h"
#include "platform/gfx/GraphicsPath.h"
#include "platform/gfx/Matrix.h"
#include "platform/gfx/Types.h"

namespace kelm::gfx {

using GraphicsState = unsigned;

struct SourceMapping;

// An ellipse with semi-axis a along its x axis and b along its y axis,
// centred on the origin and then placed by a matrix (in world coordinates).
struct PlacedEllipse {
    Matrix placement;
    float a = 0.0f;
    float b = 0.0f;
};

// Draws on a Bitmap, which must outlive it. Shapes are rasterised to coverage
// and composited onto the straight-alpha pixels with source-over (or written
// as they are with source-copy). Degenerate or non-finite shapes draw nothing
// and leave the Graphics usable. Every operation returns a Status and also
// keeps it as the last status.
class Graphics {
public:
    // Null for a null bitmap.
    static std::unique_ptr<Graphics> FromImage(Bitmap* bitmap);

    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    ~Graphics();

    Bitmap* GetBitmap() const { return m_bitmap; }

    // Sets every pixel inside the clip to the colour, without blending.
    Status Clear(ARGB color);

    Status FillPath(const SolidBrush& brush, const GraphicsPath& path);
    Status FillEllipse(const SolidBrush& brush, float x, float y, float width, float height);
    Status FillEllipse(const SolidBrush& brush, const RectF& rect) {
        return FillEllipse(brush, rect.X, rect.Y, rect.Width, rect.Height);
    }
    // The union of the ellipses filled as one shape (nonzero winding), as a
    // path of their outlines fills it. Ellipses with a zero or negative
    // semi-axis add nothing.
    Status FillEllipses(const SolidBrush& brush, const PlacedEllipse* ellipses, std::size_t count);
    Status FillRectangle(const SolidBrush& brush, float x, float y, float width, float height);
    Status FillRectangle(const SolidBrush& brush, int x, int y, int width, int height);
    Status FillPolygon(const SolidBrush& brush, const PointF* points, int count,
                       FillMode fillMode = FillMode::Alternate);

    Status DrawPath(const Pen& pen, const GraphicsPath& path);
    Status DrawLine(const Pen& pen, float x1, float y1, float x2, float y2);
    // count = 3n + 1 points.
    Status DrawBeziers(const Pen& pen, const PointF* points, int count);

    // The whole image unscaled with its top-left corner at (x, y), through the world transform.
    Status DrawImage(const Image& image, int x, int y);
    // The source rectangle of the image, unscaled, with its top-left corner at (x, y).
    // Source rectangles reaching outside the image are clipped to it.
    Status DrawImage(const Image& image, int x, int y, int srcX, int srcY, int srcWidth, int srcHeight);
    // The whole image scaled into the destination rectangle.
    Status DrawImage(const Image& image, const Rect& dest);
    // The source rectangle scaled into the destination rectangle.
    Status DrawImage(const Image& image, const RectF& dest, float srcX, float srcY, float srcWidth,
                     float srcHeight);

    // World transform: world coordinates -> bitmap pixels.
    Status SetTransform(const Matrix& matrix);
    Status GetTransform(Matrix* matrix) const;
    Status ResetTransform();
    Status MultiplyTransform(const Matrix& matrix, MatrixOrder order = MatrixOrder::Prepend);
    Status TranslateTransform(float dx, float dy, MatrixOrder order = MatrixOrder::Prepend);
    Status ScaleTransform(float sx, float sy, MatrixOrder order = MatrixOrder::Prepend);
    Status RotateTransform(float angleDegrees, MatrixOrder order = MatrixOrder::Prepend);

    // Clip: a rectangle in world coordinates, kept in device pixels.
    Status SetClip(const Rect& rect);  // replaces the clip
    Status ResetClip();
    // The clip mapped back through the world transform (integer: outward-rounded).
    Status GetClipBounds(Rect* rect) const;
    Status GetClipBounds(RectF* rect) const;

    // Saves transform, clip and rendering modes; Restore returns to the state
    // saved and drops every later save.
    GraphicsState Save();
    Status Restore(GraphicsState state);

    void SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const;
    void SetPixelOffsetMode(PixelOffsetMode mode);
    PixelOffsetMode GetPixelOffsetMode() const;
    void SetCompositingMode(CompositingMode mode);
    CompositingMode GetCompositingMode() const;
    void SetCompositingQuality(CompositingQuality quality);
    CompositingQuality GetCompositingQuality() const;
    void SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode() const;

    Status GetLastStatus() const { return m_lastStatus; }

    // Scaled images drawn axis-aligned take a fast path that gives the same
    // pixels as the general one; tests turn it off to compare the two.
    void SetImageFastPath(bool enabled);
    // Paths and ellipses filled antialiased that are one convex figure take
    // an exact-coverage rasteriser of our own instead of Cairo's; tests turn
    // it off to compare the two.
    void SetPathFastPath(bool enabled);

private:
    explicit Graphics(Bitmap* bitmap);

    Status FillDeviceShape(const PointF* points, const std::uint8_t* types, std::size_t count, FillMode fillMode,
                           ARGB color, bool convexFastPath = false);
    Status StrokeDeviceShape(const PointF* points, const std::uint8_t* types, std::size_t count, const Pen& pen);
    Status DrawImageScaled(const Image& image, double dx, double dy, double dw, double dh, double sx, double sy,
                           double sw, double sh);
    void BlitUnscaled(const Image& image, int srcX, int srcY, int width, int height, std::int64_t devX,
                      std::int64_t devY);
    Status DrawImageTransformed(const Image& image, double dx, double dy, double dw, double dh, double sx, double sy,
                                double sw, double sh);
    // Samples every pixel of the area (device pixels) that the quad in the
    // reused device path covers, through its coverage.
    Status DrawImageSampled(const Image& image, const SourceMapping& mapping, const Rect& area);

    struct State;
    struct Impl;

    Bitmap* m_bitmap;
    std::unique_ptr<Impl> m_impl;
    mutable Status m_lastStatus = Status::Ok;
};

// Restores a Graphics to the state it had when the guard was made.
class GraphicsStateGuard {
public:
    explicit GraphicsStateGuard(Graphics& graphics) : m_graphics(graphics), m_state(graphics.Save()) {}
    ~GraphicsStateGuard() { m_graphics.Restore(m_state); }
    GraphicsStateGuard(const GraphicsStateGuard&) = delete;
    GraphicsStateGuard& operator=(const GraphicsStateGuard&) = delete;

private:
    Graphics& m_graphics;
    GraphicsState m_state;
};

}  // namespace kelm::gfx
