#pragma once

#include "platform/gfx/Bitmap.h"

namespace kelm::ui::testing {

// How many pixels of the area are dark: where text or lines were drawn.
inline int DarkPixelsIn(const gfx::Bitmap& pixels, const gfx::Rect& area) {
    int dark = 0;
    for (int y = area.Y; y < area.Y + area.Height; ++y) {
        for (int x = area.X; x < area.X + area.Width; ++x) {
            dark += (pixels.Row(y)[x] & 0xFFFFFF) < 0x404040;
        }
    }
    return dark;
}

}  // namespace kelm::ui::testing
