#pragma once

#include "brush/HardPen.h"
#include "pens/PenType.h"

namespace kelm {

// The beam light paint tool. A plain construction carries no preset; CreatePaintTool loads it.
class HardPenBeamlight : public HardPen {
public:
    HardPenBeamlight() = default;
    int GetType() const override { return kPenTypeBeamlight; }
};

}  // namespace kelm
