/*
 * Holds a 32-bit ARGB bitmap and the Graphics drawing on it, created together by Create and owned
 * for the layer's life. Clear, DrawImage, per-pixel access and LockBits/UnlockBits go straight to
 * the bitmap or its Graphics; SampleColor averages ink around a point with a weight that falls off
 * toward a radius.
 */
#include "view/CanvasLayer.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Numeric.h"
#include "platform/gfx/PictureLimits.h"

namespace kelm {

CanvasLayer::CanvasLayer(std::unique_ptr<gfx::Bitmap> bitmap, std::unique_ptr<gfx::Graphics> graphics)
    : m_bitmap(std::move(bitmap)), m_graphics(std::move(graphics)) {}

std::unique_ptr<CanvasLayer> CanvasLayer::Create(int width, int height) {
    // Limits are checked before any allocation, so an oversized request allocates nothing.
    if (!gfx::IsPictureSizeAllowed(width, height)) return nullptr;
    auto bitmap = gfx::Bitmap::Create(width, height);
    if (!bitmap) return nullptr;
    auto graphics = gfx::Graphics::FromImage(bitmap.get());
    if (!graphics) return nullptr;
    // Quality settings are made once here; Clear keeps them because it restores the saved state.
    graphics->SetSmoothingMode(gfx::SmoothingMode::HighQuality);
    graphics->SetCompositingQuality(gfx::CompositingQuality::HighQuality);
    graphics->SetPixelOffsetMode(gfx::PixelOffsetMode::HighQuality);
    graphics->Clear(kClearColor);
    return std::unique_ptr<CanvasLayer>(new CanvasLayer(std::move(bitmap), std::move(graphics)));
}

void CanvasLayer::SampleNothing(float* r, float* g, float* b, float* a) {
    if (r) *r = 0.0f;
    if (g) *g = 1.0f;
    if (b) *b = 0.0f;
    if (a) *a = 0.0f;
}

void CanvasLayer::Clear() {
    // The guard puts back the saved state, so the clip is lifted only for this clear.
    gfx::GraphicsStateGuard guard(*m_graphics);
    m_graphics->ResetClip();
    m_graphics->Clear(kClearColor);
}

bool CanvasLayer::DrawImage(gfx::Image* image, int srcX, int srcY, int srcWidth, int srcHeight, int x, int y) {
    if (!image) return false;
    // The Graphics call takes the destination before the source rectangle, the reverse of this
    // method's order.
    m_graphics->DrawImage(*image, x, y, srcX, srcY, srcWidth, srcHeight);
    return true;
}

bool CanvasLayer::GetPixel(int x, int y, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) const {
    // All four outputs are required; with any null, nothing is read.
    if (!r || !g || !b || !a) return false;
    gfx::ARGB argb = 0;
    if (m_bitmap->GetPixel(x, y, &argb) != gfx::Status::Ok) return false;
    *r = gfx::RedOf(argb);
    *g = gfx::GreenOf(argb);
    *b = gfx::BlueOf(argb);
    *a = gfx::AlphaOf(argb);
    return true;
}

bool CanvasLayer::SetPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return m_bitmap->SetPixel(x, y, gfx::MakeARGB(a, r, g, b)) == gfx::Status::Ok;
}

std::unique_ptr<gfx::BitmapData> CanvasLayer::LockBits(int x, int y, int width, int height, int pixelFormat,
                                                       void* buffer) {
    // Pixels go to the caller's buffer with a stride of width × 4 bytes, so it must hold width ×
    // height × 4 bytes; the returned data is what UnlockBits takes.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || !buffer) return nullptr;
    // A rectangle that reaches outside cannot be locked; checking first keeps the stride in range.
    if (width > GetWidth() || height > GetHeight()) return nullptr;
    auto data = std::make_unique<gfx::BitmapData>();
    data->Width = static_cast<std::uint32_t>(width);
    data->Height = static_cast<std::uint32_t>(height);
    data->Stride = width * 4;
    data->Format = static_cast<gfx::PixelFormat>(pixelFormat);
    data->Scan0 = buffer;
    data->Reserved = 0;
    const unsigned flags = gfx::ImageLockModeRead | gfx::ImageLockModeWrite | gfx::ImageLockModeUserInputBuf;
    if (m_bitmap->LockBits(gfx::Rect{x, y, width, height}, flags, data->Format, data.get()) != gfx::Status::Ok) {
        return nullptr;
    }
    return data;
}

bool CanvasLayer::UnlockBits(gfx::BitmapData* data) {
    if (!data) return false;
    return m_bitmap->UnlockBits(data) == gfx::Status::Ok;
}

void CanvasLayer::SampleColor(int x, int y, float radius, float* r, float* g, float* b, float* a) {
    SampleNothing(r, g, b, a);
    if (x < 0 || y < 0) return;
    // A NaN radius becomes 1 and radii below 1 are raised to 1.
    const float rr = std::isnan(radius) ? 1.0f : std::max(1.0f, radius);
    const double c = double(rr) + 1.0;
    // Scales squared distance so d = 1 exactly at the radius.
    const float k = static_cast<float>(1.0 / (double(rr) * double(rr)));
    const int width = GetWidth(), height = GetHeight();
    // Computed in double and clamped, so a huge radius cannot overflow an int.
    const int x0 = static_cast<int>(std::max(0.0, std::floor(x - c)));
    const int y0 = static_cast<int>(std::max(0.0, std::floor(y - c)));
    if (x0 > width - 1 || y0 > height - 1) return;
    const int x1 = static_cast<int>(std::min(std::ceil(x + c), double(width - 1)));
    const int y1 = static_cast<int>(std::min(std::ceil(y + c), double(height - 1)));
    // An empty window or a point beyond its far edge leaves the SampleNothing values.
    if (x1 <= x0 || y1 <= y0 || x > x1 || y > y1) return;

    // Colour sums are weighted by alpha: the pixels hold straight colours.
    double sumW = 0.0, sumA = 0.0, sumR = 0.0, sumG = 0.0, sumB = 0.0;
    // Pixel centres sit at +0.5; with radius 2 at (10, 10), c = 3, columns 7 to 12 are read, cx =
    // 3, and pixel (9, 9) has d = 0.5 / 4 = 0.125 and weight 0.875.
    const float cx = static_cast<float>(x - x0), cy = static_cast<float>(y - y0);
    for (int i = 0; i < y1 - y0; ++i) {
        const gfx::ARGB* row = m_bitmap->Row(y0 + i) + x0;
        const float dy = (static_cast<float>(i) + 0.5f) - cy;
        for (int j = 0; j < x1 - x0; ++j) {
            const float dx = (static_cast<float>(j) + 0.5f) - cx;
            const float d = (dx * dx + dy * dy) * k;
            if (d > 1.0f) continue;
            const double w = 1.0 - d;
            const gfx::ARGB p = row[j];
            const double wa = w * gfx::AlphaOf(p) / 255.0;
            sumW += w;
            sumA += wa;
            sumR += wa * gfx::RedOf(p) / 255.0;
            sumG += wa * gfx::GreenOf(p) / 255.0;
            sumB += wa * gfx::BlueOf(p) / 255.0;
        }
    }
    // No weight or no ink in range leaves the SampleNothing values.
    if (!(sumW > 0.0) || !(sumA > 0.0)) return;
    auto clamp01 = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    // Alpha is averaged over all weights, colour over alpha-weighted weights, so transparent
    // pixels do not tint the colour.
    if (a) *a = clamp01(sumA / sumW);
    if (r) *r = clamp01(sumR / sumA);
    if (g) *g = clamp01(sumG / sumA);
    if (b) *b = clamp01(sumB / sumA);
}

}  // namespace kelm
