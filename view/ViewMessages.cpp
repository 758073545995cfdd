/*
 * Packs a view position into a touch-notify LPARAM, with x in the low 16 bits and y in the high
 * 16.
 */
#include "view/ViewMessages.h"

#include <cstdint>

#include "platform/gfx/Numeric.h"

namespace kelm {

win::LPARAM PackTouchPosition(float viewX, float viewY) {
    const auto low16 = [](float value) { return static_cast<std::uint32_t>(gfx::TruncToInt(value)) & 0xFFFFu; };
    return static_cast<win::LPARAM>((low16(viewY) << 16) | low16(viewX));
}

}  // namespace kelm
