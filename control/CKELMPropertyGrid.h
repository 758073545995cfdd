#pragma once

#include "platform/ui/PropertyGrid.h"

namespace kelm {

// The main property page's grid: its name column always takes half of the
// grid's width.
class CKELMPropertyGrid : public ui::PropertyGrid {
public:
    ~CKELMPropertyGrid() override { Destroy(); }

    void AdjustLayout() override;
};

}  // namespace kelm
