#pragma once

#include "brush/HardPen.h"
#include "pens/PenType.h"

namespace kelm {

// The pastel paint tool. A plain construction carries no preset; CreatePaintTool loads it.
class PastelPen : public HardPen {
public:
    PastelPen() = default;
    int GetType() const override { return kPenTypePastel; }
};

}  // namespace kelm
