#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/GraphicsPath.h"
#include "view/CanvasLayer.h"
#include "view/PaintCanvas.h"

namespace kelm {

// A PaintCanvas over a CanvasLayer that keeps every InvalidateRect and the
// pen-shape calls, for tests, tools and benchmarks. A canvas made without a
// size has no layer and behaves as a view before its canvas exists.
class RecordingCanvas : public PaintCanvas {
public:
    RecordingCanvas() = default;
    RecordingCanvas(int width, int height);

    bool Reserved(void* argument) override;
    bool DrawImage(gfx::Image* image, int srcX, int srcY, int srcWidth, int srcHeight, int x, int y) override;
    void InvalidateRect(gfx::Rect rect) override;
    gfx::Graphics* GetGraphics() override;
    void SetPenShapePath(const gfx::GraphicsPath* path) override;
    void ClearPenShapePath() override;
    int GetWidth() override;
    int GetHeight() override;
    bool GetPixel(int x, int y, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) override;
    bool SetPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) override;
    std::unique_ptr<gfx::BitmapData> LockBits(int x, int y, int width, int height, int pixelFormat,
                                              void* buffer) override;
    bool UnlockBits(gfx::BitmapData* data) override;
    void SampleColor(int x, int y, float radius, float* r, float* g, float* b, float* a) override;

    CanvasLayer* Layer() { return m_layer.get(); }
    const std::vector<gfx::Rect>& Invalidated() const { return m_invalidated; }
    // The union of every invalidated rectangle (empty operands skipped).
    gfx::Rect InvalidatedBounds() const;
    const std::optional<gfx::GraphicsPath>& PenShapePath() const { return m_penShape; }
    int PenShapeSetCount() const { return m_penShapeSets; }
    int PenShapeClearCount() const { return m_penShapeClears; }
    void ResetRecord();

private:
    std::unique_ptr<CanvasLayer> m_layer;
    std::vector<gfx::Rect> m_invalidated;
    std::optional<gfx::GraphicsPath> m_penShape;
    int m_penShapeSets = 0;
    int m_penShapeClears = 0;
};

}  // namespace kelm
