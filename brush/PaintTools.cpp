/*
 * Makes a paint tool for a pen-type number in two steps: MakeKind constructs the matching tool
 * class, which carries no preset, and CreatePaintTool then resets its properties and parses that
 * type's preset text into them. An unknown number gives null, and no preset is looked up for it.
 */
#include "brush/PaintTools.h"

#include "brush/CalliGraphy.h"
#include "brush/HardEraser.h"
#include "brush/HardPenBeamlight.h"
#include "brush/HardPenBrush.h"
#include "brush/HardPenKnife.h"
#include "brush/HardPenPen.h"
#include "brush/HardPenWaterColor.h"
#include "brush/Modelling.h"
#include "brush/PastelPen.h"
#include "brush/PencilPen.h"
#include "resources/brushes/BrushPresets.h"

namespace kelm {

namespace {

// Each supported pen-type number has one case here; any other number returns null.
std::unique_ptr<HardPen> MakeKind(int penType) {
    switch (penType) {
        case kPenTypeHardPen: return std::make_unique<HardPenPen>();
        case kPenTypePencil: return std::make_unique<PencilPen>();
        case kPenTypeBrush: return std::make_unique<HardPenBrush>();
        case kPenTypePastel: return std::make_unique<PastelPen>();
        case kPenTypeCalligraphy: return std::make_unique<CalliGraphy>();
        case kPenTypeModelling: return std::make_unique<Modelling>();
        case kPenTypeKnife: return std::make_unique<HardPenKnife>();
        case kPenTypeBeamlight: return std::make_unique<HardPenBeamlight>();
        case kPenTypeWaterColor: return std::make_unique<HardPenWaterColor>();
        case kPenTypeEraser: return std::make_unique<HardEraser>();
        default: return nullptr;
    }
}

}  // namespace

std::unique_ptr<HardPen> CreatePaintTool(int penType) {
    std::unique_ptr<HardPen> pen = MakeKind(penType);
    // Only a tool that was made gets a preset, so BrushPresetText is asked only for numbers
    // MakeKind knows.
    if (pen != nullptr) pen->Properties().ResetAndParseBrushText(BrushPresetText(penType));
    return pen;
}

}  // namespace kelm
