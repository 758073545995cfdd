#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pens/KELMPenPoint.h"

namespace kelm {

// One elliptical dab with a soft edge, blended straight into the canvas
// pixels. Made for one dab and dropped after Render.
class HardPenShape : public KELMPenPoint {
public:
    // The margin around the dab's radius in its box.
    static constexpr float kBoxMargin = 5.0f;

    // Colour channels 0..1; eraser alpha is the alpha painted towards (1
    // paints, 0 erases); angle in degrees along the long axis.
    HardPenShape(float x, float y, float radius, float r, float g, float b, float opacity, float hardness,
                 float eraserAlpha, float ratio, float angle);

    // Clamps and precomputes once; false when the dab would paint nothing,
    // also when its centre, size or angle is not a usable number.
    bool Prepare();
    // The mask at the offset from the dab centre blended into the channel
    // values (0..255, changed in place); false when the pixel is not touched.
    bool BlendPixel(float dx, float dy, int* red, int* green, int* blue, int* alpha) const;
    // Blends the dab into the locked canvas rectangle, sets the pen-shape
    // outline and invalidates the dab's whole box.
    void Render(PaintCanvas* canvas) override;
    // Lends a buffer for the locked pixels, kept by the caller from dab to
    // dab so that a dab does not allocate its own.
    void UseBuffer(std::vector<std::uint8_t>* buffer) { m_buffer = buffer; }

    // Blends the prepared dab into rows of B, G, R, A pixels whose top-left
    // pixel lies at canvas (left, top), rows strideBytes apart (width * 4 when
    // not given). The SIMD form gives the same bytes as the scalar one.
    void BlendRows(std::uint8_t* pixels, int width, int height, int left, int top) const;
    void BlendRows(std::uint8_t* pixels, int width, int height, std::size_t strideBytes, int left, int top) const;
    void BlendRowsScalar(std::uint8_t* pixels, int width, int height, int left, int top) const;
    // Keeps BlendRows to vectors of at most this many pixels (16 AVX-512, 8
    // AVX2, 4 SSE2), so that every form the processor has can be checked; by
    // default it takes the widest.
    static void LimitBlendLanes(int lanes);

    int BoxX() const { return m_boxX; }
    int BoxY() const { return m_boxY; }
    int BoxWidth() const { return m_boxWidth; }
    int BoxHeight() const { return m_boxHeight; }
    int Red8() const { return m_r8; }
    int Green8() const { return m_g8; }
    int Blue8() const { return m_b8; }

private:
    float m_x;
    float m_y;
    float m_radius;
    float m_r;
    float m_g;
    float m_b;
    float m_opacity;
    float m_hardness;
    float m_eraserAlpha;
    float m_ratio;
    float m_angle;
    bool m_prepared = false;
    int m_r8 = 0;
    int m_g8 = 0;
    int m_b8 = 0;
    float m_angleRadians = 0.0f;
    float m_sin = 0.0f;
    float m_cos = 0.0f;
    float m_radiusSquared = 0.0f;
    // The mask's two slopes: 1/h - 1 inside the hard core, h/(1 - h) outside it.
    float m_coreSlope = 0.0f;
    float m_edgeSlope = 0.0f;
    int m_boxX = 0;
    int m_boxY = 0;
    int m_boxWidth = 0;
    int m_boxHeight = 0;
    std::vector<std::uint8_t>* m_buffer = nullptr;
};

}  // namespace kelm
