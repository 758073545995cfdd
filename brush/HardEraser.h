#pragma once

#include "brush/HardPen.h"
#include "pens/PenType.h"

namespace kelm {

// The eraser paint tool. A plain construction carries no preset; CreatePaintTool loads it.
class HardEraser : public HardPen {
public:
    HardEraser() = default;
    int GetType() const override { return kPenTypeEraser; }
};

}  // namespace kelm
