#pragma once

#include "brush/HardPen.h"
#include "pens/PenType.h"

namespace kelm {

// The calligraphy pen paint tool. A plain construction carries no preset; CreatePaintTool loads it.
class CalliGraphy : public HardPen {
public:
    CalliGraphy() = default;
    int GetType() const override { return kPenTypeCalligraphy; }
};

}  // namespace kelm
