#include "platform/gfx/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/Compositor.h"
#include "platform/gfx/ConvexPathRasterizer.h"
#include "platform/gfx/CoverageBlend.h"
#include "platform/gfx/EllipseRasterizer.h"
#include "platform/gfx/ImageSampler.h"
#include "platform/gfx/Numeric.h"
#include "platform/gfx/Rasterizer.h"

namespace kelm::gfx {

namespace {

// Cairo keeps coordinates in 24.8 fixed point; anything farther out than this
// from the drawing region is refused rather than wrapped.
constexpr double kMaxCoordinate = 4194304.0;

constexpr float kEllipseKappa = 0.5522847498f;

Rect Intersect(const Rect& a, const Rect& b) {
    const std::int64_t left = std::max<std::int64_t>(a.X, b.X);
    const std::int64_t top = std::max<std::int64_t>(a.Y, b.Y);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{a.X} + a.Width, std::int64_t{b.X} + b.Width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{a.Y} + a.Height, std::int64_t{b.Y} + b.Height);
    if (right <= left || bottom <= top) return Rect{};
    return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top)};
}

bool IsEmpty(const Rect& r) { return r.Width <= 0 || r.Height <= 0; }

bool IsFinite(float v) { return std::isfinite(v); }

// The pixels whose area meets [minX, maxX] x [minY, maxY] (Cairo's convention), clamped.
Rect PixelBounds(double minX, double minY, double maxX, double maxY) {
    const double left = std::floor(minX), top = std::floor(minY);
    const double right = std::ceil(maxX), bottom = std::ceil(maxY);
    const double lo = -2147483648.0, hi = 2147483647.0;
    const double l = std::clamp(left, lo, hi), t = std::clamp(top, lo, hi);
    const double r = std::clamp(right, lo, hi), b = std::clamp(bottom, lo, hi);
    if (r <= l || b <= t) return Rect{};
    return Rect{static_cast<int>(l), static_cast<int>(t), SaturateToInt(r - l), SaturateToInt(b - t)};
}

bool IsAntialiased(SmoothingMode mode) {
    return mode == SmoothingMode::HighQuality || mode == SmoothingMode::AntiAlias;
}

bool IsHalfPixelOffset(PixelOffsetMode mode) {
    return mode == PixelOffsetMode::HighQuality || mode == PixelOffsetMode::Half;
}

}  // namespace

struct Graphics::State {
    Matrix transform;
    Rect clip;  // device pixels, within the bitmap
    SmoothingMode smoothing = SmoothingMode::Default;
    PixelOffsetMode pixelOffset = PixelOffsetMode::Default;
    CompositingMode compositing = CompositingMode::SourceOver;
    CompositingQuality quality = CompositingQuality::Default;
    InterpolationMode interpolation = InterpolationMode::Default;
};

struct Graphics::Impl {
    State state;
    std::vector<std::pair<GraphicsState, State>> saved;
    GraphicsState nextSave = 1;
    Rasterizer rasterizer;
    ConvexPathRasterizer convexRasterizer;
    EllipseRasterizer ellipseRasterizer;
    std::vector<DeviceEllipse> ellipses;
    DevicePath path;   // reused for every shape
    PointF shape[13];  // ellipse and rectangle points in world coordinates
    bool imageFastPath = true;
    bool pathFastPath = true;
};

std::unique_ptr<Graphics> Graphics::FromImage(Bitmap* bitmap) {
    if (!bitmap) return nullptr;
    return std::unique_ptr<Graphics>(new Graphics(bitmap));
}

Graphics::Graphics(Bitmap* bitmap) : m_bitmap(bitmap), m_impl(std::make_unique<Impl>()) {
    m_impl->state.clip = Rect{0, 0, bitmap->GetWidth(), bitmap->GetHeight()};
}

Graphics::~Graphics() = default;

namespace {

// Builds the device path of world points; false when a coordinate is not finite.
bool ToDevice(const Matrix& m, const PointF* points, const std::uint8_t* types, std::size_t count, double offset,
              DevicePath* out) {
    out->points.resize(count);
    out->types.resize(count);
    if (count == 0) return true;
    const double m11 = m.M11(), m12 = m.M12(), m21 = m.M21(), m22 = m.M22();
    const double dx = m.OffsetX() + offset, dy = m.OffsetY() + offset;
    DevicePath::Pt* device = out->points.data();
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    bool finite = true;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = points[i].X, y = points[i].Y;
        const double tx = x * m11 + y * m21 + dx;
        const double ty = x * m12 + y * m22 + dy;
        // Non-finite values make the difference NaN.
        finite &= (tx - tx == 0.0) & (ty - ty == 0.0);
        device[i] = {tx, ty};
        if (i == 0) {
            minX = maxX = tx;
            minY = maxY = ty;
        } else {
            minX = std::min(minX, tx);
            maxX = std::max(maxX, tx);
            minY = std::min(minY, ty);
            maxY = std::max(maxY, ty);
        }
    }
    if (!finite) return false;
    if (types != nullptr) {
        std::memcpy(out->types.data(), types, count);
    } else {
        out->types[0] = GraphicsPath::kStart;
        std::fill(out->types.begin() + 1, out->types.end(), std::uint8_t{GraphicsPath::kLine});
    }
    out->minX = minX;
    out->minY = minY;
    out->maxX = maxX;
    out->maxY = maxY;
    return true;
}

bool WithinCairoRange(const DevicePath& path, const Rect& region) {
    return path.minX - region.X > -kMaxCoordinate && path.maxX - region.X < kMaxCoordinate &&
           path.minY - region.Y > -kMaxCoordinate && path.maxY - region.Y < kMaxCoordinate;
}

}  // namespace

Status Graphics::Clear(ARGB color) {
    const Rect& clip = m_impl->state.clip;
    if (!IsEmpty(clip)) FillSolid(*m_bitmap, clip.X, clip.Y, clip.Width, clip.Height, color);
    return m_lastStatus = Status::Ok;
}

Status Graphics::FillDeviceShape(const PointF* points, const std::uint8_t* types, std::size_t count,
                                 FillMode fillMode, ARGB color, bool convexFastPath) {
    State& st = m_impl->state;
    DevicePath& dev = m_impl->path;
    const double offset = IsHalfPixelOffset(st.pixelOffset) ? 0.0 : 0.5;
    if (!ToDevice(st.transform, points, types, count, offset, &dev)) return Status::InvalidParameter;
    if (dev.points.size() < 3 || dev.maxX <= dev.minX || dev.maxY <= dev.minY) return Status::Ok;
    const Rect region = Intersect(PixelBounds(dev.minX, dev.minY, dev.maxX, dev.maxY), st.clip);
    if (IsEmpty(region)) return Status::Ok;
    if (!WithinCairoRange(dev, region)) return Status::ValueOverflow;
    if (st.compositing == CompositingMode::SourceOver && AlphaOf(color) == 0) return Status::Ok;
    const bool antialias = IsAntialiased(st.smoothing);
    if (convexFastPath && antialias && m_impl->pathFastPath) {
        ConvexPathRasterizer& convex = m_impl->convexRasterizer;
        // The rows lie a bitmap's width apart: fetch them while the coverage is worked out.
        if (region.Width <= 64) {
            for (int row = 0; row < region.Height; ++row) {
                const ARGB* pixels = m_bitmap->Row(region.Y + row) + region.X;
                for (int x = 0; x < region.Width; x += 16) __builtin_prefetch(pixels + x, 1);
                __builtin_prefetch(pixels + region.Width - 1, 1);
            }
        }
        if (convex.Rasterize(dev, region)) {
            if (st.compositing == CompositingMode::SourceOver) {
                BlendSolidOverRows(m_bitmap->Row(region.Y) + region.X, m_bitmap->GetWidth(), convex.Row(0),
                                   convex.Stride(), convex.Spans(), region.Height, color);
                return Status::Ok;
            }
            for (int row = 0; row < region.Height; ++row) {
                const ConvexPathRasterizer::Span span = convex.RowSpan(row);
                if (span.first >= span.end) continue;
                CompositeMask(*m_bitmap, region.X + span.first, region.Y + row, span.end - span.first, 1,
                              convex.Row(row) + span.first, 0, color, st.compositing);
            }
            return Status::Ok;
        }
    }
    int stride = 0;
    const std::uint8_t* mask = m_impl->rasterizer.FillMask(dev, region, fillMode, antialias, &stride);
    if (!mask) return Status::OutOfMemory;
    CompositeMask(*m_bitmap, region.X, region.Y, region.Width, region.Height, mask, stride, color, st.compositing);
    return Status::Ok;
}

Status Graphics::StrokeDeviceShape(const PointF* points, const std::uint8_t* types, std::size_t count,
                                   const Pen& pen) {
    State& st = m_impl->state;
    DevicePath& dev = m_impl->path;
    const float width = pen.GetWidth();
    if (!IsFinite(width)) return Status::InvalidParameter;
    const double offset = IsHalfPixelOffset(st.pixelOffset) ? 0.0 : 0.5;
    if (!ToDevice(st.transform, points, types, count, offset, &dev)) return Status::InvalidParameter;
    if (dev.points.size() < 2) return Status::Ok;
    const Matrix& m = st.transform;
    const double scale = std::sqrt(std::fabs(double(m.M11()) * m.M22() - double(m.M12()) * m.M21()));
    const double lineWidth = width <= 1.0f ? 1.0 : width * scale;
    if (!(lineWidth > 0.0) || !std::isfinite(lineWidth)) return Status::Ok;
    // Miter joins reach out at most miter limit x half the width.
    const double reach = lineWidth * 5.0 + 1.0;
    const Rect region =
        Intersect(PixelBounds(dev.minX - reach, dev.minY - reach, dev.maxX + reach, dev.maxY + reach), st.clip);
    if (IsEmpty(region)) return Status::Ok;
    if (!WithinCairoRange(dev, region)) return Status::ValueOverflow;
    const ARGB color = pen.GetColor();
    if (st.compositing == CompositingMode::SourceOver && AlphaOf(color) == 0) return Status::Ok;
    int stride = 0;
    const std::uint8_t* mask =
        m_impl->rasterizer.StrokeMask(dev, region, lineWidth, IsAntialiased(st.smoothing), &stride);
    if (!mask) return Status::OutOfMemory;
    CompositeMask(*m_bitmap, region.X, region.Y, region.Width, region.Height, mask, stride, color, st.compositing);
    return Status::Ok;
}

Status Graphics::FillPath(const SolidBrush& brush, const GraphicsPath& path) {
    if (path.GetPointCount() == 0) return m_lastStatus = Status::Ok;
    return m_lastStatus = FillDeviceShape(path.Points().data(), path.Types().data(), path.Points().size(),
                                          path.GetFillMode(), brush.GetColor(), true);
}

Status Graphics::FillEllipse(const SolidBrush& brush, float x, float y, float width, float height) {
    if (!IsFinite(x) || !IsFinite(y) || !IsFinite(width) || !IsFinite(height)) {
        return m_lastStatus = Status::InvalidParameter;
    }
    if (width == 0.0f || height == 0.0f) return m_lastStatus = Status::Ok;
    const float rx = width * 0.5f, ry = height * 0.5f;
    const float cx = x + rx, cy = y + ry;
    const float kx = rx * kEllipseKappa, ky = ry * kEllipseKappa;
    PointF* p = m_impl->shape;
    p[0] = {cx + rx, cy};
    p[1] = {cx + rx, cy + ky};
    p[2] = {cx + kx, cy + ry};
    p[3] = {cx, cy + ry};
    p[4] = {cx - kx, cy + ry};
    p[5] = {cx - rx, cy + ky};
    p[6] = {cx - rx, cy};
    p[7] = {cx - rx, cy - ky};
    p[8] = {cx - kx, cy - ry};
    p[9] = {cx, cy - ry};
    p[10] = {cx + kx, cy - ry};
    p[11] = {cx + rx, cy - ky};
    p[12] = {cx + rx, cy};
    static constexpr std::uint8_t kTypes[13] = {
        GraphicsPath::kStart,  GraphicsPath::kBezier, GraphicsPath::kBezier, GraphicsPath::kBezier,
        GraphicsPath::kBezier, GraphicsPath::kBezier, GraphicsPath::kBezier, GraphicsPath::kBezier,
        GraphicsPath::kBezier, GraphicsPath::kBezier, GraphicsPath::kBezier, GraphicsPath::kBezier,
        GraphicsPath::kBezier | GraphicsPath::kCloseFlag};
    return m_lastStatus = FillDeviceShape(p, kTypes, 13, FillMode::Alternate, brush.GetColor(), true);
}

Status Graphics::FillEllipses(const SolidBrush& brush, const PlacedEllipse* ellipses, std::size_t count) {
    if (count == 0) return m_lastStatus = Status::Ok;
    if (!ellipses) return m_lastStatus = Status::InvalidParameter;
    State& st = m_impl->state;
    const ARGB color = brush.GetColor();
    if (!IsAntialiased(st.smoothing)) {
        GraphicsPath path(FillMode::Winding);
        for (std::size_t i = 0; i < count; ++i) {
            const float a = ellipses[i].a, b = ellipses[i].b;
            if (!(a > 0.0f && b > 0.0f)) continue;
            const float ka = a * kEllipseKappa, kb = b * kEllipseKappa;
            PointF outline[13] = {{a, 0},    {a, kb},   {ka, b},  {0, b},   {-ka, b},  {-a, kb}, {-a, 0},
                                  {-a, -kb}, {-ka, -b}, {0, -b},  {ka, -b}, {a, -kb},  {a, 0}};
            ellipses[i].placement.TransformPoints(outline, 13);
            path.StartFigure();
            path.AddBeziers(outline, 13);
            path.CloseFigure();
        }
        return FillPath(brush, path);
    }
    const Matrix& w = st.transform;
    const double w11 = w.M11(), w12 = w.M12(), w21 = w.M21(), w22 = w.M22();
    const double offset = IsHalfPixelOffset(st.pixelOffset) ? 0.0 : 0.5;
    std::vector<DeviceEllipse>& device = m_impl->ellipses;
    device.clear();
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const PlacedEllipse& e = ellipses[i];
        if (!(e.a > 0.0f && e.b > 0.0f)) continue;
        const Matrix& p = e.placement;
        if (!IsFinite(e.a) || !IsFinite(e.b)) return m_lastStatus = Status::InvalidParameter;
        // Unit circle -> semi-axes -> placement -> world transform -> device.
        const double m11 = e.a * (double(p.M11()) * w11 + double(p.M12()) * w21);
        const double m12 = e.a * (double(p.M11()) * w12 + double(p.M12()) * w22);
        const double m21 = e.b * (double(p.M21()) * w11 + double(p.M22()) * w21);
        const double m22 = e.b * (double(p.M21()) * w12 + double(p.M22()) * w22);
        const double cx = double(p.OffsetX()) * w11 + double(p.OffsetY()) * w21 + w.OffsetX() + offset;
        const double cy = double(p.OffsetX()) * w12 + double(p.OffsetY()) * w22 + w.OffsetY() + offset;
        DeviceEllipse d;
        if (!DeviceEllipse::FromMap(cx, cy, m11, m12, m21, m22, &d)) {
            if (!std::isfinite(cx) || !std::isfinite(cy)) return m_lastStatus = Status::InvalidParameter;
            continue;  // flat: covers no area
        }
        const double hw = d.HalfWidth(), hh = d.HalfHeight();
        if (!std::isfinite(hw) || !std::isfinite(hh)) return m_lastStatus = Status::InvalidParameter;
        if (device.empty()) {
            minX = cx - hw, maxX = cx + hw, minY = cy - hh, maxY = cy + hh;
        } else {
            minX = std::min(minX, cx - hw), maxX = std::max(maxX, cx + hw);
            minY = std::min(minY, cy - hh), maxY = std::max(maxY, cy + hh);
        }
        device.push_back(d);
    }
    if (device.empty()) return m_lastStatus = Status::Ok;
    const Rect region = Intersect(PixelBounds(minX, minY, maxX, maxY), st.clip);
    if (IsEmpty(region)) return m_lastStatus = Status::Ok;
    if (st.compositing == CompositingMode::SourceOver && AlphaOf(color) == 0) return m_lastStatus = Status::Ok;
    int stride = 0;
    const std::uint8_t* mask = m_impl->ellipseRasterizer.Coverage(device.data(), device.size(), region, &stride);
    if (!mask) return m_lastStatus = Status::OutOfMemory;
    CompositeMask(*m_bitmap, region.X, region.Y, region.Width, region.Height, mask, stride, color, st.compositing);
    return m_lastStatus = Status::Ok;
}

Status Graphics::FillRectangle(const SolidBrush& brush, float x, float y, float width, float height) {
    if (!IsFinite(x) || !IsFinite(y) || !IsFinite(width) || !IsFinite(height)) {
        return m_lastStatus = Status::InvalidParameter;
    }
    if (width <= 0.0f || height <= 0.0f) return m_lastStatus = Status::Ok;
    PointF* p = m_impl->shape;
    p[0] = {x, y};
    p[1] = {x + width, y};
    p[2] = {x + width, y + height};
    p[3] = {x, y + height};
    return m_lastStatus = FillDeviceShape(p, nullptr, 4, FillMode::Alternate, brush.GetColor());
}

Status Graphics::FillRectangle(const SolidBrush& brush, int x, int y, int width, int height) {
    return FillRectangle(brush, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                         static_cast<float>(height));
}

Status Graphics::FillPolygon(const SolidBrush& brush, const PointF* points, int count, FillMode fillMode) {
    if (!points || count < 3) return m_lastStatus = Status::InvalidParameter;
    return m_lastStatus =
               FillDeviceShape(points, nullptr, static_cast<std::size_t>(count), fillMode, brush.GetColor());
}

Status Graphics::DrawPath(const Pen& pen, const GraphicsPath& path) {
    if (path.GetPointCount() == 0) return m_lastStatus = Status::Ok;
    return m_lastStatus = StrokeDeviceShape(path.Points().data(), path.Types().data(), path.Points().size(), pen);
}

Status Graphics::DrawLine(const Pen& pen, float x1, float y1, float x2, float y2) {
    const PointF points[2] = {{x1, y1}, {x2, y2}};
    return m_lastStatus = StrokeDeviceShape(points, nullptr, 2, pen);
}

Status Graphics::DrawBeziers(const Pen& pen, const PointF* points, int count) {
    if (!points || count < 4 || (count - 1) % 3 != 0) return m_lastStatus = Status::InvalidParameter;
    std::vector<std::uint8_t> types(static_cast<std::size_t>(count), GraphicsPath::kBezier);
    types[0] = GraphicsPath::kStart;
    return m_lastStatus = StrokeDeviceShape(points, types.data(), types.size(), pen);
}

// ---- images ----

Status Graphics::DrawImage(const Image& image, int x, int y) {
    return m_lastStatus = DrawImageScaled(image, x, y, image.GetWidth(), image.GetHeight(), 0, 0, image.GetWidth(),
                                          image.GetHeight());
}

Status Graphics::DrawImage(const Image& image, int x, int y, int srcX, int srcY, int srcWidth, int srcHeight) {
    return m_lastStatus = DrawImageScaled(image, x, y, srcWidth, srcHeight, srcX, srcY, srcWidth, srcHeight);
}

Status Graphics::DrawImage(const Image& image, const Rect& dest) {
    return m_lastStatus = DrawImageScaled(image, dest.X, dest.Y, dest.Width, dest.Height, 0, 0, image.GetWidth(),
                                          image.GetHeight());
}

Status Graphics::DrawImage(const Image& image, const RectF& dest, float srcX, float srcY, float srcWidth,
                           float srcHeight) {
    return m_lastStatus =
               DrawImageScaled(image, dest.X, dest.Y, dest.Width, dest.Height, srcX, srcY, srcWidth, srcHeight);
}

Status Graphics::DrawImageScaled(const Image& image, double dx, double dy, double dw, double dh, double sx,
                                 double sy, double sw, double sh) {
    for (double v : {dx, dy, dw, dh, sx, sy, sw, sh}) {
        if (!std::isfinite(v)) return Status::InvalidParameter;
    }
    if (sw <= 0.0 || sh <= 0.0 || dw == 0.0 || dh == 0.0) return Status::Ok;
    // Clip the source rectangle to the image, moving the destination with it.
    const double scaleX = dw / sw, scaleY = dh / sh;
    const double sx0 = std::max(sx, 0.0), sy0 = std::max(sy, 0.0);
    const double sx1 = std::min(sx + sw, double(image.GetWidth())), sy1 = std::min(sy + sh, double(image.GetHeight()));
    if (sx1 <= sx0 || sy1 <= sy0) return Status::Ok;
    dx += (sx0 - sx) * scaleX;
    dy += (sy0 - sy) * scaleY;
    dw = (sx1 - sx0) * scaleX;
    dh = (sy1 - sy0) * scaleY;

    const State& st = m_impl->state;
    const Matrix& m = st.transform;
    if (m.M11() == 1.0f && m.M12() == 0.0f && m.M21() == 0.0f && m.M22() == 1.0f && dw == sx1 - sx0 &&
        dh == sy1 - sy0 && sx0 == std::floor(sx0) && sy0 == std::floor(sy0) && sx1 == std::floor(sx1) &&
        sy1 == std::floor(sy1)) {
        const double devX = dx + m.OffsetX(), devY = dy + m.OffsetY();
        if (devX == std::floor(devX) && devY == std::floor(devY) && std::fabs(devX) < 1e9 && std::fabs(devY) < 1e9) {
            BlitUnscaled(image, static_cast<int>(sx0), static_cast<int>(sy0), static_cast<int>(sx1 - sx0),
                         static_cast<int>(sy1 - sy0), static_cast<std::int64_t>(devX), static_cast<std::int64_t>(devY));
            return Status::Ok;
        }
    }
    return DrawImageTransformed(image, dx, dy, dw, dh, sx0, sy0, sx1 - sx0, sy1 - sy0);
}

void Graphics::BlitUnscaled(const Image& image, int srcX, int srcY, int width, int height, std::int64_t devX,
                            std::int64_t devY) {
    const Rect& clip = m_impl->state.clip;
    const std::int64_t left = std::max<std::int64_t>(devX, clip.X);
    const std::int64_t top = std::max<std::int64_t>(devY, clip.Y);
    const std::int64_t right = std::min<std::int64_t>(devX + width, std::int64_t{clip.X} + clip.Width);
    const std::int64_t bottom = std::min<std::int64_t>(devY + height, std::int64_t{clip.Y} + clip.Height);
    if (right <= left || bottom <= top) return;
    const int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);
    const int sx = srcX + static_cast<int>(left - devX), sy = srcY + static_cast<int>(top - devY);
    if (&image == m_bitmap) {
        // Drawing a bitmap onto itself: read from a copy so that rows do not overlap.
        std::vector<ARGB> copy(static_cast<std::size_t>(w) * h);
        for (int row = 0; row < h; ++row) std::memcpy(&copy[std::size_t(row) * w], image.Row(sy + row) + sx, w * 4);
        CompositeStraight(*m_bitmap, int(left), int(top), w, h, copy.data(), w, m_impl->state.compositing);
        return;
    }
    CompositeStraight(*m_bitmap, int(left), int(top), w, h, image.Row(sy) + sx, image.GetWidth(),
                      m_impl->state.compositing);
}

namespace {

// The device pixels wholly inside an axis-aligned quad: no coverage to apply.
Rect InteriorPixels(const DevicePath& quad) {
    const double left = std::ceil(quad.minX), top = std::ceil(quad.minY);
    const double right = std::floor(quad.maxX), bottom = std::floor(quad.maxY);
    if (right <= left || bottom <= top) return Rect{};
    return Rect{SaturateToInt(left), SaturateToInt(top), SaturateToInt(right - left), SaturateToInt(bottom - top)};
}

}  // namespace

Status Graphics::DrawImageTransformed(const Image& image, double dx, double dy, double dw, double dh, double sx,
                                      double sy, double sw, double sh) {
    if (&image == m_bitmap) {
        // Drawing a bitmap onto itself: sample a copy, which the drawing does not change.
        auto copy = image.Clone();
        if (!copy) return Status::OutOfMemory;
        return DrawImageTransformed(*copy, dx, dy, dw, dh, sx, sy, sw, sh);
    }
    const State& st = m_impl->state;
    const Matrix& m = st.transform;
    // The destination quad in device pixels; images keep pixel edges at integers
    // whatever the pixel offset mode, so an unscaled image lands on whole pixels.
    const PointF corners[4] = {{float(dx), float(dy)},
                               {float(dx + dw), float(dy)},
                               {float(dx + dw), float(dy + dh)},
                               {float(dx), float(dy + dh)}};
    static constexpr std::uint8_t kTypes[4] = {GraphicsPath::kStart, GraphicsPath::kLine, GraphicsPath::kLine,
                                               GraphicsPath::kLine | GraphicsPath::kCloseFlag};
    DevicePath& dev = m_impl->path;
    if (!ToDevice(m, corners, kTypes, 4, 0.0, &dev)) return Status::InvalidParameter;
    const Rect region = Intersect(PixelBounds(dev.minX, dev.minY, dev.maxX, dev.maxY), st.clip);
    if (IsEmpty(region)) return Status::Ok;
    if (!WithinCairoRange(dev, region)) return Status::ValueOverflow;

    // Device coordinates -> image pixels: the inverse of image -> world (scale,
    // then move) -> device.
    cairo_matrix_t toWorld, toDevice, deviceToImage;
    const double scaleX = dw / sw, scaleY = dh / sh;
    cairo_matrix_init(&toWorld, scaleX, 0.0, 0.0, scaleY, dx - sx * scaleX, dy - sy * scaleY);
    cairo_matrix_init(&toDevice, m.M11(), m.M12(), m.M21(), m.M22(), m.OffsetX(), m.OffsetY());
    cairo_matrix_multiply(&deviceToImage, &toWorld, &toDevice);
    if (cairo_matrix_invert(&deviceToImage) != CAIRO_STATUS_SUCCESS) return Status::Ok;  // singular: nothing shows

    SourceMapping mapping;
    mapping.xx = deviceToImage.xx;
    mapping.xy = deviceToImage.xy;
    mapping.x0 = deviceToImage.x0;
    mapping.yx = deviceToImage.yx;
    mapping.yy = deviceToImage.yy;
    mapping.y0 = deviceToImage.y0;
    mapping.left = std::max(FloorToInt(sx), 0);
    mapping.top = std::max(FloorToInt(sy), 0);
    mapping.right = std::min(CeilToInt(sx + sw), image.GetWidth());
    mapping.bottom = std::min(CeilToInt(sy + sh), image.GetHeight());
    if (mapping.right <= mapping.left || mapping.bottom <= mapping.top) return Status::Ok;

    if (m_impl->imageFastPath && mapping.IsAxisAligned()) {
        const Rect inner = Intersect(InteriorPixels(dev), region);
        if (!IsEmpty(inner)) {
            // Scaled straight from the image over the covered pixels; the
            // partly covered edges (at most one pixel wide) take the general path.
            AxisAlignedSampler sampler(image, mapping, inner);
            for (int y = inner.Y; y < inner.Y + inner.Height; ++y) sampler.CompositeRow(*m_bitmap, y, st.compositing);
            const int innerBottom = inner.Y + inner.Height, regionBottom = region.Y + region.Height;
            const Rect edges[4] = {
                {region.X, region.Y, region.Width, inner.Y - region.Y},
                {region.X, innerBottom, region.Width, regionBottom - innerBottom},
                {region.X, inner.Y, inner.X - region.X, inner.Height},
                {inner.X + inner.Width, inner.Y, region.X + region.Width - inner.X - inner.Width, inner.Height},
            };
            Status status = Status::Ok;
            for (const Rect& edge : edges) {
                if (!IsEmpty(edge) && status == Status::Ok) status = DrawImageSampled(image, mapping, edge);
            }
            return status;
        }
    }
    return DrawImageSampled(image, mapping, region);
}

Status Graphics::DrawImageSampled(const Image& image, const SourceMapping& mapping, const Rect& area) {
    const DevicePath& dev = m_impl->path;
    const bool copy = m_impl->state.compositing == CompositingMode::SourceCopy;
    // Bands of about 64K pixels keep the coverage in the cache.
    const int bandRows = std::max(1, 65536 / area.Width);
    for (int top = area.Y; top < area.Y + area.Height; top += bandRows) {
        const Rect band{area.X, top, area.Width, std::min(bandRows, area.Y + area.Height - top)};
        int stride = 0;
        const std::uint8_t* coverage = m_impl->rasterizer.FillMask(dev, band, FillMode::Winding, !copy, &stride);
        if (!coverage) return Status::OutOfMemory;
        for (int row = 0; row < band.Height; ++row) {
            const std::uint8_t* mask = coverage + static_cast<std::ptrdiff_t>(row) * stride;
            ARGB* dst = m_bitmap->Row(band.Y + row) + band.X;
            for (int i = 0; i < band.Width; ++i) {
                const std::uint32_t m = mask[i];
                if (m == 0) continue;
                std::uint32_t p = SampleBilinear(image, mapping, band.X + i, band.Y + row);
                if (copy) {
                    dst[i] = Unpremultiply(p);
                    continue;
                }
                if (m != 255) {
                    p = (Div255((p >> 24) * m) << 24) | (Div255(((p >> 16) & 0xFF) * m) << 16) |
                        (Div255(((p >> 8) & 0xFF) * m) << 8) | Div255((p & 0xFF) * m);
                }
                dst[i] = BlendOverPremultiplied(dst[i], p);
            }
        }
    }
    return Status::Ok;
}

// ---- transform ----

Status Graphics::SetTransform(const Matrix& matrix) {
    float e[6];
    matrix.GetElements(e);
    for (float v : e) {
        if (!IsFinite(v)) return m_lastStatus = Status::InvalidParameter;
    }
    m_impl->state.transform = matrix;
    return m_lastStatus = Status::Ok;
}

Status Graphics::GetTransform(Matrix* matrix) const {
    if (!matrix) return m_lastStatus = Status::InvalidParameter;
    *matrix = m_impl->state.transform;
    return m_lastStatus = Status::Ok;
}

Status Graphics::ResetTransform() {
    m_impl->state.transform.Reset();
    return m_lastStatus = Status::Ok;
}

Status Graphics::MultiplyTransform(const Matrix& matrix, MatrixOrder order) {
    Matrix result = m_impl->state.transform;
    result.Multiply(matrix, order);
    return SetTransform(result);
}

Status Graphics::TranslateTransform(float dx, float dy, MatrixOrder order) {
    Matrix result = m_impl->state.transform;
    result.Translate(dx, dy, order);
    return SetTransform(result);
}

Status Graphics::ScaleTransform(float sx, float sy, MatrixOrder order) {
    Matrix result = m_impl->state.transform;
    result.Scale(sx, sy, order);
    return SetTransform(result);
}

Status Graphics::RotateTransform(float angleDegrees, MatrixOrder order) {
    Matrix result = m_impl->state.transform;
    result.Rotate(angleDegrees, order);
    return SetTransform(result);
}

// ---- clip ----

Status Graphics::SetClip(const Rect& rect) {
    PointF corners[4] = {{float(rect.X), float(rect.Y)},
                         {float(double(rect.X) + rect.Width), float(rect.Y)},
                         {float(double(rect.X) + rect.Width), float(double(rect.Y) + rect.Height)},
                         {float(rect.X), float(double(rect.Y) + rect.Height)}};
    m_impl->state.transform.TransformPoints(corners, 4);
    double minX = corners[0].X, maxX = corners[0].X, minY = corners[0].Y, maxY = corners[0].Y;
    for (const PointF& p : corners) {
        if (!IsFinite(p.X) || !IsFinite(p.Y)) return m_lastStatus = Status::InvalidParameter;
        minX = std::min<double>(minX, p.X);
        maxX = std::max<double>(maxX, p.X);
        minY = std::min<double>(minY, p.Y);
        maxY = std::max<double>(maxY, p.Y);
    }
    // A pixel belongs to the clip when its centre does.
    const double lo = -2147483648.0, hi = 2147483647.0;
    const double left = std::clamp(std::ceil(minX - 0.5), lo, hi), right = std::clamp(std::ceil(maxX - 0.5), lo, hi);
    const double top = std::clamp(std::ceil(minY - 0.5), lo, hi), bottom = std::clamp(std::ceil(maxY - 0.5), lo, hi);
    Rect snapped;
    if (right > left && bottom > top) {
        snapped = Rect{int(left), int(top), SaturateToInt(right - left), SaturateToInt(bottom - top)};
    }
    const Rect bitmapRect{0, 0, m_bitmap->GetWidth(), m_bitmap->GetHeight()};
    m_impl->state.clip = (rect.Width <= 0 || rect.Height <= 0) ? Rect{} : Intersect(snapped, bitmapRect);
    return m_lastStatus = Status::Ok;
}

Status Graphics::ResetClip() {
    m_impl->state.clip = Rect{0, 0, m_bitmap->GetWidth(), m_bitmap->GetHeight()};
    return m_lastStatus = Status::Ok;
}

Status Graphics::GetClipBounds(RectF* rect) const {
    if (!rect) return m_lastStatus = Status::InvalidParameter;
    const Rect& clip = m_impl->state.clip;
    if (IsEmpty(clip)) {
        *rect = RectF{};
        return m_lastStatus = Status::Ok;
    }
    Matrix inverse = m_impl->state.transform;
    if (inverse.Invert() != Status::Ok) {
        *rect = RectF{};
        return m_lastStatus = Status::InvalidParameter;
    }
    PointF corners[4] = {{float(clip.X), float(clip.Y)},
                         {float(clip.X + clip.Width), float(clip.Y)},
                         {float(clip.X + clip.Width), float(clip.Y + clip.Height)},
                         {float(clip.X), float(clip.Y + clip.Height)}};
    inverse.TransformPoints(corners, 4);
    float minX = corners[0].X, maxX = corners[0].X, minY = corners[0].Y, maxY = corners[0].Y;
    for (const PointF& p : corners) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    *rect = RectF{minX, minY, maxX - minX, maxY - minY};
    return m_lastStatus = Status::Ok;
}

Status Graphics::GetClipBounds(Rect* rect) const {
    if (!rect) return m_lastStatus = Status::InvalidParameter;
    RectF f;
    const Status status = GetClipBounds(&f);
    if (status != Status::Ok) {
        *rect = Rect{};
        return status;
    }
    // Float noise of an inverted transform must not grow an exact rectangle by a pixel.
    auto snapDown = [](double v) { return FloorToInt(v + 1e-4); };
    auto snapUp = [](double v) { return CeilToInt(v - 1e-4); };
    const int left = snapDown(f.X), top = snapDown(f.Y);
    const int right = snapUp(double(f.X) + f.Width), bottom = snapUp(double(f.Y) + f.Height);
    *rect = Rect{left, top, std::max(0, right - left), std::max(0, bottom - top)};
    return m_lastStatus = Status::Ok;
}

// ---- state ----

GraphicsState Graphics::Save() {
    const GraphicsState id = m_impl->nextSave++;
    m_impl->saved.emplace_back(id, m_impl->state);
    m_lastStatus = Status::Ok;
    return id;
}

Status Graphics::Restore(GraphicsState state) {
    auto& saved = m_impl->saved;
    for (std::size_t i = saved.size(); i-- > 0;) {
        if (saved[i].first == state) {
            m_impl->state = saved[i].second;
            saved.resize(i);
            return m_lastStatus = Status::Ok;
        }
    }
    return m_lastStatus = Status::InvalidParameter;
}

void Graphics::SetImageFastPath(bool enabled) { m_impl->imageFastPath = enabled; }
void Graphics::SetPathFastPath(bool enabled) { m_impl->pathFastPath = enabled; }
void Graphics::SetSmoothingMode(SmoothingMode mode) { m_impl->state.smoothing = mode; }
SmoothingMode Graphics::GetSmoothingMode() const { return m_impl->state.smoothing; }
void Graphics::SetPixelOffsetMode(PixelOffsetMode mode) { m_impl->state.pixelOffset = mode; }
PixelOffsetMode Graphics::GetPixelOffsetMode() const { return m_impl->state.pixelOffset; }
void Graphics::SetCompositingMode(CompositingMode mode) { m_impl->state.compositing = mode; }
CompositingMode Graphics::GetCompositingMode() const { return m_impl->state.compositing; }
void Graphics::SetCompositingQuality(CompositingQuality quality) { m_impl->state.quality = quality; }
CompositingQuality Graphics::GetCompositingQuality() const { return m_impl->state.quality; }
void Graphics::SetInterpolationMode(InterpolationMode mode) { m_impl->state.interpolation = mode; }
InterpolationMode Graphics::GetInterpolationMode() const { return m_impl->state.interpolation; }

}  // namespace kelm::gfx
