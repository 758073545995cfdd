#pragma once

#include "brush/HardPen.h"
#include "pens/PenType.h"

namespace kelm {

// The modelling tool paint tool. A plain construction carries no preset; CreatePaintTool loads it.
class Modelling : public HardPen {
public:
    Modelling() = default;
    int GetType() const override { return kPenTypeModelling; }
};

}  // namespace kelm
