#include "pens/PenFactory.h"

#include "pens/ChineseTrackPen.h"
#include "pens/PenType.h"

namespace kelm {

std::unique_ptr<KELMPen> CreatePenByType(int type) {
    switch (type) {
        case kPenTypeChineseTrack: return std::make_unique<ChineseTrackPen>();
        default: return nullptr;
    }
}

}  // namespace kelm
