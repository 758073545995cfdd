#include "platform/ui/DialogTemplate.h"

#include <cstdint>

namespace kelm::ui {

namespace {

// MulDiv: the product in 64 bits, divided with rounding half away from zero.
int MulDiv(int value, int numerator, int denominator) {
    const std::int64_t product = std::int64_t{value} * numerator;
    const std::int64_t half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

DialogBaseUnits DialogBaseUnits::ForFont(const Font& font) {
    const TextSize size = TextPainter::AverageCharSize(font);
    return {size.width > 0 ? size.width : 1, size.height > 0 ? size.height : 1};
}

int DialogBaseUnits::ToPixelsX(int dialogX) const { return MulDiv(dialogX, charWidth, 4); }

int DialogBaseUnits::ToPixelsY(int dialogY) const { return MulDiv(dialogY, charHeight, 8); }

gfx::Rect DialogBaseUnits::ToPixels(int x, int y, int cx, int cy) const {
    const int left = ToPixelsX(x);
    const int top = ToPixelsY(y);
    // Both edges are converted, as the platform maps a rectangle, so adjacent
    // controls stay adjacent.
    return {left, top, ToPixelsX(x + cx) - left, ToPixelsY(y + cy) - top};
}

}  // namespace kelm::ui
