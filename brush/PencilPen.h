#pragma once

#include "brush/HardPen.h"
#include "pens/PenType.h"

namespace kelm {

// The pencil paint tool. A plain construction carries no preset; CreatePaintTool loads it.
class PencilPen : public HardPen {
public:
    PencilPen() = default;
    int GetType() const override { return kPenTypePencil; }
};

}  // namespace kelm
