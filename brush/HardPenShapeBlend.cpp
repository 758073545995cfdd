#include "brush/HardPenShape.h"

namespace kelm {

void HardPenShape::BlendRows(std::uint8_t* pixels, int width, int height, int left, int top) const {
    BlendRowsScalar(pixels, width, height, left, top);
}

}  // namespace kelm
