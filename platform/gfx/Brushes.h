#pragma once

#include "platform/gfx/Types.h"

namespace kelm::gfx {

class SolidBrush {
public:
    explicit SolidBrush(ARGB color) : m_color(color) {}
    ARGB GetColor() const { return m_color; }
    void SetColor(ARGB color) { m_color = color; }

private:
    ARGB m_color;
};

// An outline pen: colour and width in world units (a width of 1 or less draws
// a one-pixel line whatever the transform).
class Pen {
public:
    explicit Pen(ARGB color, float width = 1.0f) : m_color(color), m_width(width) {}
    ARGB GetColor() const { return m_color; }
    void SetColor(ARGB color) { m_color = color; }
    float GetWidth() const { return m_width; }
    void SetWidth(float width) { m_width = width; }

private:
    ARGB m_color;
    float m_width;
};

}  // namespace kelm::gfx
