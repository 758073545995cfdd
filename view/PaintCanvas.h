#pragma once

#include <cstdint>
#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/GraphicsPath.h"
#include "platform/gfx/Types.h"

namespace kelm {

// The surface that pens, the stroke renderer and the player draw on: a
// 32bppARGB canvas layer in canvas pixels, cleared to 0x00FFFFFF.
// The order of the virtual operations is part of the contract.
class PaintCanvas {
public:
    virtual ~PaintCanvas() = default;

    // Returns false; kept for its place in the order.
    virtual bool Reserved(void* argument) = 0;
    // Draws the source rectangle of the image unscaled at (x, y); false without
    // a canvas layer or an image.
    virtual bool DrawImage(gfx::Image* image, int srcX, int srcY, int srcWidth, int srcHeight, int x, int y) = 0;
    // Asks for the rectangle (canvas pixels) to be repainted; never fails.
    virtual void InvalidateRect(gfx::Rect rect) = 0;
    // The canvas layer's Graphics; null while no canvas layer exists.
    virtual gfx::Graphics* GetGraphics() = 0;
    // Keeps a copy of the pen-tip outline; the caller keeps its own path.
    virtual void SetPenShapePath(const gfx::GraphicsPath* path) = 0;
    virtual void ClearPenShapePath() = 0;
    // 0 while no canvas layer exists.
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual bool GetPixel(int x, int y, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) = 0;
    virtual bool SetPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) = 0;
    // Copies the rectangle into the caller's buffer (rows of width * 4 bytes);
    // null when the rectangle is empty, negative or reaches outside, or the
    // buffer is null. The caller deletes the record after UnlockBits.
    virtual std::unique_ptr<gfx::BitmapData> LockBits(int x, int y, int width, int height, int pixelFormat,
                                                      void* buffer) = 0;
    // Writes the buffer back into the locked rectangle; does not delete the record.
    virtual bool UnlockBits(gfx::BitmapData* data) = 0;
    // Weighted average colour of a disc, channels 0..1. Always writes all four
    // outputs (r 0, g 1, b 0, a 0 when nothing is weighed).
    virtual void SampleColor(int x, int y, float radius, float* r, float* g, float* b, float* a) = 0;
};

}  // namespace kelm
