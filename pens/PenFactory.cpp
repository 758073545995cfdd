/*
 * Maps a pen type number to a newly made pen. The five writing pens are built here, and the paint
 * tools are built by CreatePaintTool.
 */
#include "pens/PenFactory.h"

#include "brush/PaintTools.h"
#include "pens/ChineseFillPen.h"
#include "pens/ChinesePen.h"
#include "pens/ChineseTrackPen.h"
#include "pens/GlintPen.h"
#include "pens/PenType.h"
#include "pens/SpeedPen.h"

namespace kelm {

std::unique_ptr<KELMPen> CreatePenByType(int type) {
    switch (type) {
        case kPenTypeChinese: return std::make_unique<ChinesePen>();
        case kPenTypeChineseFill: return std::make_unique<ChineseFillPen>();
        case kPenTypeChineseTrack: return std::make_unique<ChineseTrackPen>();
        case kPenTypeSpeed: return std::make_unique<SpeedPen>();
        case kPenTypeGlint: return std::make_unique<GlintPen>();
        case kPenTypeHardPen:
        case kPenTypePencil:
        case kPenTypeBrush:
        case kPenTypePastel:
        case kPenTypeCalligraphy:
        case kPenTypeModelling:
        case kPenTypeKnife:
        case kPenTypeBeamlight:
        case kPenTypeWaterColor:
        // All ten paint-tool numbers go to CreatePaintTool with the number unchanged.
        case kPenTypeEraser: return CreatePaintTool(type);
        // Any other number, including 0 and negatives, gives null.
        default: return nullptr;
    }
}

}  // namespace kelm
