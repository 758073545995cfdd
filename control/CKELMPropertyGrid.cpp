/*
 * Sets the grid's name column to half its client width on each layout pass, before the base layout
 * runs.
 */
#include "control/CKELMPropertyGrid.h"

namespace kelm {

void CKELMPropertyGrid::AdjustLayout() {
    SetLeftColumnWidth(GetClientWidth() / 2);
    ui::PropertyGrid::AdjustLayout();
}

}  // namespace kelm
