#pragma once

#include "brush/HardPen.h"
#include "pens/PenType.h"

namespace kelm {

// The watercolour paint tool. A plain construction carries no preset; CreatePaintTool loads it.
class HardPenWaterColor : public HardPen {
public:
    HardPenWaterColor() = default;
    int GetType() const override { return kPenTypeWaterColor; }
};

}  // namespace kelm
