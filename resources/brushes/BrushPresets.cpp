/*
 * Maps each paint-tool pen type to the preset text stored under the matching name, by way of
 * BrushPresetByName; any other pen type number yields an empty view.
 */
#include "resources/brushes/BrushPresets.h"

#include "pens/PenType.h"

namespace kelm {

std::string_view BrushPresetText(int penType) {
    switch (penType) {
        case kPenTypeHardPen: return BrushPresetByName("pen");
        case kPenTypePencil: return BrushPresetByName("pencil");
        case kPenTypeBrush: return BrushPresetByName("brush");
        case kPenTypePastel: return BrushPresetByName("pastel");
        case kPenTypeCalligraphy: return BrushPresetByName("calligraphy");
        case kPenTypeModelling: return BrushPresetByName("modelling");
        case kPenTypeKnife: return BrushPresetByName("knife");
        case kPenTypeBeamlight: return BrushPresetByName("beamlight");
        case kPenTypeWaterColor: return BrushPresetByName("watercolor");
        case kPenTypeEraser: return BrushPresetByName("eraser");
        // An empty string_view, not a lookup by name, so a number that names no tool never reaches
        // BrushPresetByName.
        default: return {};
    }
}

}  // namespace kelm
