/*
 * Converts colours between RGB, HSV and HSL in place, every channel a float in 0..1 and hue a
 * fraction of the turn. Each function reads its three pointers, clamps channels through
 * ClampNaNSafe and wraps hue through WrapHue, then writes the converted triple back through the
 * same pointers. HslToRgb builds each channel from HslValue, a ramp on a six-unit hue scale.
 */
#include "brush/ColorConversions.h"

#include <algorithm>
#include <cmath>

#include "brush/BrushMath.h"

namespace kelm {

namespace {

// Hue wrapped into [0, 1); a non-finite hue has no meaningful turn and counts as 0.
float WrapHue(float h) {
    if (!std::isfinite(h)) return 0.0f;
    // Keeps only the fractional turn: 1.25 gives 0.25 and -0.25 gives 0.75.
    return h - std::floor(h);
}

}  // namespace

void RgbToHsv(float* r_h, float* g_s, float* b_v) {
    const float r = ClampNaNSafe(*r_h, 0.0f, 1.0f);
    const float g = ClampNaNSafe(*g_s, 0.0f, 1.0f);
    const float b = ClampNaNSafe(*b_v, 0.0f, 1.0f);
    const float max = std::max(r, std::max(g, b));
    const float min = std::min(r, std::min(g, b));
    const float v = max;
    const float d = max - min;
    float h = 0.0f;
    float s = 0.0f;
    // Near-grey colours keep hue and saturation 0 rather than dividing by a tiny spread. For
    // example, 0.5, 0.5, 0.5 gives h = s = 0 and v = 0.5.
    if (d > 0.0001f) {
        s = d / max;
        // The largest channel picks the hue sector, with ties going to red before green. For
        // example, r=1, g=0.5, b=0 gives 0.5, which becomes 0.0833 after the division by six.
        if (r == max) {
            h = (g - b) / d;
            if (h < 0.0f) h += 6.0f;
        } else if (g == max) {
            h = 2.0f + (b - r) / d;
        } else {
            h = 4.0f + (r - g) / d;
        }
        h /= 6.0f;
    }
    *r_h = h;
    *g_s = s;
    *b_v = v;
}

void HsvToRgb(float* h_r, float* s_g, float* v_b) {
    float h = WrapHue(*h_r);
    const float s = ClampNaNSafe(*s_g, 0.0f, 1.0f);
    const float v = ClampNaNSafe(*v_b, 0.0f, 1.0f);
    if (s == 0.0f) {
        *h_r = *s_g = *v_b = v;
        return;
    }
    // A tiny negative hue can wrap to exactly 1.0 in float, which would land in a seventh sector.
    if (h == 1.0f) h = 0.0f;
    h *= 6.0f;
    // For example, h=0.5 becomes 3.0, so i=3 and f=0, which yields p, v, v (cyan).
    const int i = std::clamp(static_cast<int>(h), 0, 5);
    const float f = h - static_cast<float>(i);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    float r = v, g = t, b = p;
    switch (i) {
        case 0: r = v; g = t; b = p; break;
        case 1: r = q; g = v; b = p; break;
        case 2: r = p; g = v; b = t; break;
        case 3: r = p; g = q; b = v; break;
        case 4: r = t; g = p; b = v; break;
        default: r = v; g = p; b = q; break;
    }
    *h_r = r;
    *s_g = g;
    *v_b = b;
}

void RgbToHsl(float* r_h, float* g_s, float* b_l) {
    const float r = ClampNaNSafe(*r_h, 0.0f, 1.0f);
    const float g = ClampNaNSafe(*g_s, 0.0f, 1.0f);
    const float b = ClampNaNSafe(*b_l, 0.0f, 1.0f);
    const float max = std::max(r, std::max(g, b));
    const float min = std::min(r, std::min(g, b));
    const float l = (max + min) / 2.0f;
    float h = 0.0f;
    float s = 0.0f;
    if (max != min) {
        const float d = max - min;
        // The lightness half selects the saturation formula, so saturation stays within 0..1 on
        // both sides of mid-grey.
        s = l <= 0.5f ? d / (max + min) : d / (2.0f - max - min);
        if (r == max) {
            h = (g - b) / d;
        } else if (g == max) {
            h = 2.0f + (b - r) / d;
        } else {
            h = 4.0f + (r - g) / d;
        }
        h /= 6.0f;
        if (h < 0.0f) h += 1.0f;
    }
    *r_h = h;
    *g_s = s;
    *b_l = l;
}

namespace {

// A trapezoid over sixths of the turn: it rises on 0..1, stays at m2 on 1..3, falls on 3..4, and
// is m1 elsewhere. HslToRgb's arguments lie in [-2, 8), so a single wrap is enough.
float HslValue(float m1, float m2, float u) {
    if (u > 6.0f) u -= 6.0f;
    if (u < 0.0f) u += 6.0f;
    if (u < 1.0f) return m1 + (m2 - m1) * u;
    if (u < 3.0f) return m2;
    if (u < 4.0f) return m1 + (m2 - m1) * (4.0f - u);
    return m1;
}

}  // namespace

void HslToRgb(float* h_r, float* s_g, float* l_b) {
    const float h = WrapHue(*h_r);
    const float s = ClampNaNSafe(*s_g, 0.0f, 1.0f);
    const float l = ClampNaNSafe(*l_b, 0.0f, 1.0f);
    if (s == 0.0f) {
        *h_r = *s_g = *l_b = l;
        return;
    }
    // For example, pure red at s=1, l=0.5 gives m2=1 and m1=0. Red reads u=2 (1), green reads u=0
    // (0), and blue reads u=4 (0).
    const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float m1 = 2.0f * l - m2;
    *h_r = HslValue(m1, m2, h * 6.0f + 2.0f);
    *s_g = HslValue(m1, m2, h * 6.0f);
    *l_b = HslValue(m1, m2, h * 6.0f - 2.0f);
}

}  // namespace kelm
