#pragma once

#include "brush/HardPen.h"
#include "pens/PenType.h"

namespace kelm {

// The brush paint tool. A plain construction carries no preset; CreatePaintTool loads it.
class HardPenBrush : public HardPen {
public:
    HardPenBrush() = default;
    int GetType() const override { return kPenTypeBrush; }
};

}  // namespace kelm
