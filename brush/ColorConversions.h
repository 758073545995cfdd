#pragma once

namespace kelm {

// Conversions between RGB, HSV and HSL on floats 0..1, changed in place.
// Hue is a fraction of the turn. Inputs out of range are clamped (hue wraps);
// non-finite values never reach an integer conversion.
void RgbToHsv(float* r_h, float* g_s, float* b_v);
void HsvToRgb(float* h_r, float* s_g, float* v_b);
void RgbToHsl(float* r_h, float* g_s, float* b_l);
void HslToRgb(float* h_r, float* s_g, float* l_b);

}  // namespace kelm
