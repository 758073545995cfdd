#include "brush/HardPenShape.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "brush/BrushMath.h"
#include "platform/gfx/GraphicsPath.h"
#include "view/PaintCanvas.h"

namespace kelm {

namespace {

// Rounded to the nearest level, so a colour set from bytes paints as set.
int ColorLevel(float c) { return static_cast<int>(ClampNaNSafe(c * 255.0f + 0.5f, 0.0f, 255.0f)); }

// Keeps box arithmetic (x + width) well inside the int range.
constexpr float kMaxBoxExtent = 1.0e9f;

}  // namespace

HardPenShape::HardPenShape(float x, float y, float radius, float r, float g, float b, float opacity, float hardness,
                           float eraserAlpha, float ratio, float angle)
    : m_x(x),
      m_y(y),
      m_radius(radius),
      m_r(r),
      m_g(g),
      m_b(b),
      m_opacity(opacity),
      m_hardness(hardness),
      m_eraserAlpha(eraserAlpha),
      m_ratio(ratio),
      m_angle(angle) {}

bool HardPenShape::Prepare() {
    if (m_prepared) return true;
    if (!(m_ratio >= 1.0f)) m_ratio = 1.0f;
    m_eraserAlpha = ClampNaNSafe(m_eraserAlpha, 0.0f, 1.0f);
    m_r8 = ColorLevel(m_r);
    m_g8 = ColorLevel(m_g);
    m_b8 = ColorLevel(m_b);
    m_opacity = ClampNaNSafe(m_opacity, 0.0f, 1.0f);
    m_hardness = ClampNaNSafe(m_hardness, 0.0f, 1.0f);
    m_angleRadians = m_angle / 360.0f * 2.0f * std::numbers::pi_v<float>;
    m_sin = std::sin(m_angleRadians);
    m_cos = std::cos(m_angleRadians);
    m_radiusSquared = m_radius * m_radius;
    if (m_hardness > 0.0f) {
        m_coreSlope = 1.0f / m_hardness - 1.0f;
        m_edgeSlope = m_hardness < 1.0f ? m_hardness / (1.0f - m_hardness) : 0.0f;
    }
    if (m_opacity == 0.0f || !(m_radius >= 0.1f) || m_hardness == 0.0f) return false;
    if (!std::isfinite(m_angleRadians)) return false;
    const float t = m_radius + kBoxMargin;
    if (!(std::fabs(m_x) + t <= kMaxBoxExtent) || !(std::fabs(m_y) + t <= kMaxBoxExtent)) return false;
    if (!TruncToInt(m_x - t, &m_boxX) || !TruncToInt(m_y - t, &m_boxY) || !TruncToInt(2.0f * t, &m_boxWidth)) {
        return false;
    }
    m_boxHeight = m_boxWidth;
    m_prepared = true;
    return true;
}

bool HardPenShape::BlendPixel(float dx, float dy, int* red, int* green, int* blue, int* alpha) const {
    if (m_opacity == 0.0f || !(m_radius >= 0.1f) || m_hardness == 0.0f) return false;
    const float yr = (dy * m_cos - dx * m_sin) * m_ratio;
    const float xr = dy * m_sin + dx * m_cos;
    const float q = (yr * yr + xr * xr) / m_radiusSquared;
    if (!(q <= 1.0f)) return false;
    // Linear in q: from 1 at the centre to h at q = h, then to 0 at the edge.
    const float m = q <= m_hardness ? 1.0f - q * m_coreSlope : m_edgeSlope * (1.0f - q);
    const int a = std::clamp(static_cast<int>(m * 255.0f * m_opacity), 0, 255);
    const int inv = 255 - a;
    const int e = static_cast<int>(static_cast<float>(a) * m_eraserAlpha);
    // The pixels hold straight colours: the new colour is the average of dab
    // and pixel colour weighted by what each contributes to the new alpha.
    // Over opaque pixels this is plain source-over; erasing (e = 0) lowers
    // the alpha and keeps the colour, and a pixel left without any weight
    // keeps its colour too.
    const int kept = *alpha * inv / 255;
    const int total = kept + e;
    *alpha = total;
    if (total > 0) {
        *red = (m_r8 * e + *red * kept) / total;
        *green = (m_g8 * e + *green * kept) / total;
        *blue = (m_b8 * e + *blue * kept) / total;
    }
    return true;
}

void HardPenShape::BlendRowsScalar(std::uint8_t* pixels, int width, int height, int left, int top) const {
    const float offsetX = m_x - static_cast<float>(left);
    const float offsetY = m_y - static_cast<float>(top);
    for (int i = 0; i < height; ++i) {
        std::uint8_t* row = pixels + static_cast<std::size_t>(i) * static_cast<std::size_t>(width) * 4;
        const float dy = static_cast<float>(i) + 0.5f - offsetY;
        for (int j = 0; j < width; ++j) {
            std::uint8_t* p = row + static_cast<std::size_t>(j) * 4;
            int b = p[0], g = p[1], r = p[2], a = p[3];
            if (BlendPixel(static_cast<float>(j) + 0.5f - offsetX, dy, &r, &g, &b, &a)) {
                p[0] = static_cast<std::uint8_t>(b);
                p[1] = static_cast<std::uint8_t>(g);
                p[2] = static_cast<std::uint8_t>(r);
                p[3] = static_cast<std::uint8_t>(a);
            }
        }
    }
}

void HardPenShape::Render(PaintCanvas* canvas) {
    if (canvas == nullptr || !Prepare()) return;
    const int canvasWidth = canvas->GetWidth();
    const int canvasHeight = canvas->GetHeight();
    const int left = std::max(0, m_boxX);
    const int top = std::max(0, m_boxY);
    if (left > canvasWidth - 1 || top > canvasHeight - 1) return;
    // The last column and row of the canvas are never painted.
    const int right = std::min(m_boxX + m_boxWidth, canvasWidth - 1);
    const int bottom = std::min(m_boxY + m_boxHeight, canvasHeight - 1);
    const int w = right - left;
    const int h = bottom - top;
    if (w < 0 || h < 0) return;

    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    std::unique_ptr<std::uint8_t[]> own;
    std::uint8_t* buffer = nullptr;
    if (m_buffer != nullptr) {
        if (m_buffer->size() < bytes) m_buffer->resize(bytes);
        buffer = m_buffer->data();
    } else {
        own = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
        buffer = own.get();
    }
    std::unique_ptr<gfx::BitmapData> lock =
        canvas->LockBits(left, top, w, h, static_cast<int>(gfx::PixelFormat::Format32bppARGB), buffer);
    if (lock != nullptr) {
        BlendRows(buffer, w, h, left, top);
        canvas->UnlockBits(lock.get());
    }

    // The outline is a circle of the dab's radius, also for elliptical dabs.
    gfx::GraphicsPath path(gfx::FillMode::Alternate);
    path.AddEllipse(static_cast<float>(static_cast<int>(m_x - m_radius)),
                    static_cast<float>(static_cast<int>(m_y - m_radius)),
                    static_cast<float>(static_cast<int>(2.0f * m_radius)),
                    static_cast<float>(static_cast<int>(2.0f * m_radius)));
    canvas->SetPenShapePath(&path);
    canvas->InvalidateRect(gfx::Rect{m_boxX, m_boxY, m_boxWidth, m_boxHeight});
}

}  // namespace kelm
