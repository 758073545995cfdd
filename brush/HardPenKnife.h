#pragma once

#include "brush/HardPen.h"
#include "pens/PenType.h"

namespace kelm {

// The knife paint tool. A plain construction carries no preset; CreatePaintTool loads it.
class HardPenKnife : public HardPen {
public:
    HardPenKnife() = default;
    int GetType() const override { return kPenTypeKnife; }
};

}  // namespace kelm
