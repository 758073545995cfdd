#pragma once

#include <cstdint>
#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Graphics.h"

namespace kelm {

// The canvas layer: a 32bppARGB bitmap and its Graphics (high-quality
// smoothing, compositing and pixel offset, no transform), cleared to
// 0x00FFFFFF. Implements the layer-side operations of PaintCanvas so that
// every canvas (the view, test canvases) behaves the same.
class CanvasLayer {
public:
    static constexpr gfx::ARGB kClearColor = 0x00FFFFFF;

    // Null when the bitmap cannot be made or is larger than the picture
    // limits (platform/gfx/PictureLimits.h).
    static std::unique_ptr<CanvasLayer> Create(int width, int height);

    int GetWidth() const { return m_bitmap->GetWidth(); }
    int GetHeight() const { return m_bitmap->GetHeight(); }
    gfx::Bitmap& GetBitmap() { return *m_bitmap; }
    const gfx::Bitmap& GetBitmap() const { return *m_bitmap; }
    gfx::Graphics* GetGraphics() { return m_graphics.get(); }

    void Clear();
    bool DrawImage(gfx::Image* image, int srcX, int srcY, int srcWidth, int srcHeight, int x, int y);
    bool GetPixel(int x, int y, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) const;
    bool SetPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
    std::unique_ptr<gfx::BitmapData> LockBits(int x, int y, int width, int height, int pixelFormat, void* buffer);
    bool UnlockBits(gfx::BitmapData* data);
    void SampleColor(int x, int y, float radius, float* r, float* g, float* b, float* a);
    // SampleColor's answer when no ink is weighed (also a canvas without a layer).
    static void SampleNothing(float* r, float* g, float* b, float* a);

private:
    CanvasLayer(std::unique_ptr<gfx::Bitmap> bitmap, std::unique_ptr<gfx::Graphics> graphics);

    std::unique_ptr<gfx::Bitmap> m_bitmap;
    std::unique_ptr<gfx::Graphics> m_graphics;
};

}  // namespace kelm
