/*
 * Gives the brush tests an in-memory canvas whose pixels and calls can be read back after a
 * stroke. Pixels are stored row-major. LockBits copies a rectangle into the caller's buffer and
 * UnlockBits copies it back to the same place, so the canvas shows painting only after the
 * matching unlock. The public counters and records grow with each call, and the canvas never
 * resets them.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/GraphicsPath.h"
#include "view/PaintCanvas.h"

namespace kelm::testing {

// A small PaintCanvas over a vector of 0xAARRGGBB pixels, cleared to
// 0x00FFFFFF, that records invalidations and outlines. Its lock and colour
// sampling behave as the canvas layer's; switches make them fail or write
// nothing, for the pen's handling of such canvases.
class FakeCanvas : public PaintCanvas {
public:
    // The pixel count is computed in size_t, so width times height does not overflow int.
    FakeCanvas(int width, int height)
        : m_width(width), m_height(height), m_pixels(static_cast<std::size_t>(width) * height, 0x00FFFFFFu) {}

    // Image drawing and graphics access are unsupported, so they report failure or null.
    bool Reserved(void*) override { return false; }
    bool DrawImage(gfx::Image*, int, int, int, int, int, int) override { return false; }
    void InvalidateRect(gfx::Rect rect) override { invalidated.push_back(rect); }
    gfx::Graphics* GetGraphics() override { return nullptr; }
    // Counts every call but updates penShapeBounds only for a non-empty path, keeping the previous
    // bounds otherwise. The bounds are the box around all path points.
    void SetPenShapePath(const gfx::GraphicsPath* path) override {
        ++penShapeSets;
        const auto& points = path->Points();
        if (points.empty()) return;
        float minX = points[0].X, maxX = points[0].X, minY = points[0].Y, maxY = points[0].Y;
        for (const gfx::PointF& p : points) {
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
        penShapeBounds = gfx::RectF{minX, minY, maxX - minX, maxY - minY};
    }
    void ClearPenShapePath() override { ++penShapeClears; }
    int GetWidth() override { return m_width; }
    int GetHeight() override { return m_height; }
    // Fails without writing when any output pointer is null or the point is off the canvas. Alpha
    // comes from the top byte.
    bool GetPixel(int x, int y, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) override {
        if (!r || !g || !b || !a || !Inside(x, y)) return false;
        const std::uint32_t c = Pixel(x, y);
        *a = static_cast<std::uint8_t>(c >> 24);
        *r = static_cast<std::uint8_t>(c >> 16);
        *g = static_cast<std::uint8_t>(c >> 8);
        *b = static_cast<std::uint8_t>(c);
        return true;
    }
    bool SetPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) override {
        if (!Inside(x, y)) return false;
        SetPixelArgb(x, y, (std::uint32_t{a} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b);
        return true;
    }
    std::unique_ptr<gfx::BitmapData> LockBits(int x, int y, int width, int height, int pixelFormat,
                                              void* buffer) override {
        // Counted before any check, so failed locks also show in locks.
        ++locks;
        // Only rectangles wholly inside the canvas lock; one that is partly outside fails rather
        // than being clipped.
        if (failLocks || x < 0 || y < 0 || width <= 0 || height <= 0 || buffer == nullptr) return nullptr;
        if (x + width > m_width || y + height > m_height) return nullptr;
        auto data = std::make_unique<gfx::BitmapData>();
        data->Width = static_cast<std::uint32_t>(width);
        data->Height = static_cast<std::uint32_t>(height);
        // The buffer is tightly packed at four bytes per pixel whatever pixelFormat says, and the
        // format is only recorded.
        data->Stride = width * 4;
        data->Format = static_cast<gfx::PixelFormat>(pixelFormat);
        data->Scan0 = buffer;
        // Stores the origin as y * 65536 + x so UnlockBits can find it; origin (3, 2) gives
        // 131075. Decoding relies on x staying below 65536.
        data->Reserved = static_cast<std::uintptr_t>(y) * 65536u + static_cast<std::uintptr_t>(x);
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        for (int i = 0; i < height; ++i) {
            std::memcpy(bytes + static_cast<std::size_t>(i) * width * 4, &m_pixels[Index(x, y + i)],
                        static_cast<std::size_t>(width) * 4);
        }
        return data;
    }
    // Writes each row back from the buffer to the origin kept in Reserved, stepping by the stored
    // stride that LockBits set to width * 4.
    bool UnlockBits(gfx::BitmapData* data) override {
        if (data == nullptr) return false;
        const int x = static_cast<int>(data->Reserved % 65536u);
        const int y = static_cast<int>(data->Reserved / 65536u);
        const auto* bytes = static_cast<const std::uint8_t*>(data->Scan0);
        for (std::uint32_t i = 0; i < data->Height; ++i) {
            std::memcpy(&m_pixels[Index(x, y + static_cast<int>(i))], bytes + static_cast<std::size_t>(i) * data->Stride,
                        static_cast<std::size_t>(data->Width) * 4);
        }
        return true;
    }
    // Counted even when sampleWritesNothing makes it return at once, leaving the caller's values
    // as they were.
    void SampleColor(int x, int y, float radius, float* r, float* g, float* b, float* a) override {
        ++samples;
        if (sampleWritesNothing) return;
        *r = 0.0f;
        *g = 1.0f;
        *b = 0.0f;
        *a = 0.0f;
        // The default result is green with zero alpha. It stays for a negative point, an empty
        // clipped window or a window with no weight.
        if (x < 0 || y < 0) return;
        // The radius is at least 1, and the window reaches one pixel past it. Each pixel centre
        // gets weight 1 - d^2/R^2 and is skipped beyond R. For radius 0.5 at (5, 5), R = 1 and the
        // loops cover pixels 3 to 6 on each axis. Pixel (4, 4) then has its centre at offset
        // (-0.5, -0.5), so d = 0.5 and its weight is 0.5.
        const float R = std::max(1.0f, radius);
        const float c = R + 1.0f;
        const float k = static_cast<float>(1.0 / (static_cast<double>(R) * R));
        const int x0 = std::max(0, static_cast<int>(std::floor(x - c)));
        const int y0 = std::max(0, static_cast<int>(std::floor(y - c)));
        int x1 = static_cast<int>(std::ceil(x + c));
        int y1 = static_cast<int>(std::ceil(y + c));
        if (x0 > m_width - 1 || y0 > m_height - 1) return;
        x1 = std::min(x1, m_width - 1);
        y1 = std::min(y1, m_height - 1);
        // Gives up when clipping leaves no width or height, or when the point lies past the
        // clipped edge.
        if (x1 <= x0 || y1 <= y0 || x > x1 || y > y1) return;
        float sw = 0, sa = 0, sr = 0, sg = 0, sb = 0;
        for (int i = 0; i < y1 - y0; ++i) {
            for (int j = 0; j < x1 - x0; ++j) {
                const float dx = (j + 0.5f) - static_cast<float>(x - x0);
                const float dy = (i + 0.5f) - static_cast<float>(y - y0);
                const float d = (dx * dx + dy * dy) * k;
                if (d > 1.0f) continue;
                const float w = 1.0f - d;
                const std::uint32_t p = Pixel(x0 + j, y0 + i);
                sw += w;
                sa += w * static_cast<float>(p >> 24) / 255.0f;
                sr += w * static_cast<float>((p >> 16) & 0xFF) / 255.0f;
                sg += w * static_cast<float>((p >> 8) & 0xFF) / 255.0f;
                sb += w * static_cast<float>(p & 0xFF) / 255.0f;
            }
        }
        if (sw <= 0.0f) return;
        // The colour means are divided by the mean alpha and clamped to 0 to 1. When alpha is 0
        // the green default stays.
        const float alpha = sa / sw;
        *a = std::clamp(alpha, 0.0f, 1.0f);
        if (alpha > 0.0f) {
            *r = std::clamp(sr / sw / alpha, 0.0f, 1.0f);
            *g = std::clamp(sg / sw / alpha, 0.0f, 1.0f);
            *b = std::clamp(sb / sw / alpha, 0.0f, 1.0f);
        }
    }

    // Pixel and SetPixelArgb index without a bounds check, so test code must pass points on the
    // canvas.
    std::uint32_t Pixel(int x, int y) const { return m_pixels[Index(x, y)]; }
    void SetPixelArgb(int x, int y, std::uint32_t argb) { m_pixels[Index(x, y)] = argb; }
    void Fill(std::uint32_t argb) { std::fill(m_pixels.begin(), m_pixels.end(), argb); }
    const std::vector<std::uint32_t>& Pixels() const { return m_pixels; }
    // Counts pixels that differ from the given colour, such as those a stroke changed from the
    // clear colour.
    int CountPixelsNot(std::uint32_t argb) const {
        return static_cast<int>(std::count_if(m_pixels.begin(), m_pixels.end(), [argb](std::uint32_t p) { return p != argb; }));
    }

    // Holds every InvalidateRect rectangle in call order, duplicates included.
    std::vector<gfx::Rect> invalidated;
    int penShapeSets = 0;
    int penShapeClears = 0;
    gfx::RectF penShapeBounds{};
    int locks = 0;
    int samples = 0;
    // Checked before the bounds tests, so it makes every lock fail.
    bool failLocks = false;
    bool sampleWritesNothing = false;

private:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * m_width + x; }

    int m_width;
    int m_height;
    std::vector<std::uint32_t> m_pixels;
};

}  // namespace kelm::testing
