/*
 * Forwards each PaintCanvas call to the owned CanvasLayer, or answers as a view without a canvas
 * (false, null or zero) when no layer was made. Meanwhile it records invalidated rectangles and
 * pen-shape calls. InvalidatedBounds sums up the rectangles, and ResetRecord empties the record
 * without touching the layer's pixels.
 */
#include "view/RecordingCanvas.h"

#include <algorithm>

namespace kelm {

RecordingCanvas::RecordingCanvas(int width, int height) : m_layer(CanvasLayer::Create(width, height)) {}

bool RecordingCanvas::Reserved(void*) { return false; }

bool RecordingCanvas::DrawImage(gfx::Image* image, int srcX, int srcY, int srcWidth, int srcHeight, int x, int y) {
    if (!m_layer) return false;
    return m_layer->DrawImage(image, srcX, srcY, srcWidth, srcHeight, x, y);
}

// Kept as given, empty or negative ones included, even without a layer; InvalidatedBounds skips
// the empty ones.
void RecordingCanvas::InvalidateRect(gfx::Rect rect) { m_invalidated.push_back(rect); }

gfx::Graphics* RecordingCanvas::GetGraphics() { return m_layer ? m_layer->GetGraphics() : nullptr; }

void RecordingCanvas::SetPenShapePath(const gfx::GraphicsPath* path) {
    // A null path counts as a set and clears the kept outline; the clone leaves the caller owning
    // its own path.
    ++m_penShapeSets;
    if (path) {
        m_penShape = path->Clone();
    } else {
        m_penShape.reset();
    }
}

void RecordingCanvas::ClearPenShapePath() {
    ++m_penShapeClears;
    m_penShape.reset();
}

int RecordingCanvas::GetWidth() { return m_layer ? m_layer->GetWidth() : 0; }

int RecordingCanvas::GetHeight() { return m_layer ? m_layer->GetHeight() : 0; }

bool RecordingCanvas::GetPixel(int x, int y, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) {
    return m_layer && m_layer->GetPixel(x, y, r, g, b, a);
}

bool RecordingCanvas::SetPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return m_layer && m_layer->SetPixel(x, y, r, g, b, a);
}

std::unique_ptr<gfx::BitmapData> RecordingCanvas::LockBits(int x, int y, int width, int height, int pixelFormat,
                                                           void* buffer) {
    if (!m_layer) return nullptr;
    return m_layer->LockBits(x, y, width, height, pixelFormat, buffer);
}

bool RecordingCanvas::UnlockBits(gfx::BitmapData* data) {
    if (!data || !m_layer) return false;
    return m_layer->UnlockBits(data);
}

void RecordingCanvas::SampleColor(int x, int y, float radius, float* r, float* g, float* b, float* a) {
    if (m_layer) {
        m_layer->SampleColor(x, y, radius, r, g, b, a);
        return;
    }
    // Without a layer all four outputs are still written, as the interface requires.
    CanvasLayer::SampleNothing(r, g, b, a);
}

gfx::Rect RecordingCanvas::InvalidatedBounds() const {
    bool any = false;
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    for (const gfx::Rect& r : m_invalidated) {
        if (r.Width <= 0 || r.Height <= 0) continue;
        // Right and bottom are computed in 64 bits, so X + Width cannot overflow int. Example:
        // {0,0,10,10} and {5,-5,10,3} give {0,-5,15,15}.
        const std::int64_t l = r.X, t = r.Y, rr = std::int64_t{r.X} + r.Width, b = std::int64_t{r.Y} + r.Height;
        if (!any) {
            left = l, top = t, right = rr, bottom = b;
            any = true;
        } else {
            left = std::min(left, l), top = std::min(top, t), right = std::max(right, rr), bottom = std::max(bottom, b);
        }
    }
    if (!any) return gfx::Rect{};
    // A width or height beyond INT32_MAX is clamped; with no non-empty rectangle the result is the
    // default Rect.
    return gfx::Rect{static_cast<int>(left), static_cast<int>(top),
                     static_cast<int>(std::min<std::int64_t>(right - left, INT32_MAX)),
                     static_cast<int>(std::min<std::int64_t>(bottom - top, INT32_MAX))};
}

void RecordingCanvas::ResetRecord() {
    m_invalidated.clear();
    m_penShape.reset();
    m_penShapeSets = 0;
    m_penShapeClears = 0;
}

}  // namespace kelm
