#pragma once

#include "brush/HardPen.h"
#include "pens/PenType.h"

namespace kelm {

// The pen paint tool. A plain construction carries no preset; CreatePaintTool loads it.
class HardPenPen : public HardPen {
public:
    HardPenPen() = default;
    int GetType() const override { return kPenTypeHardPen; }
};

}  // namespace kelm
