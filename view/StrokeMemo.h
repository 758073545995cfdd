#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Types.h"
#include "recording/StrokeReplayState.h"
#include "view/PenCarryOver.h"

namespace kelm {

// What the view remembers of a stroke drawn live, taken just before the
// pen's pen-down: the pen that drew it (its kind and whole settings text),
// the carried-over speeds and the pen's own carry-over. A replay draws the
// stroke from exactly this, whatever pens and speeds the replay has reached.
// The pressures the pen was handed and the times are kept by the stroke.
// A fill pen's stroke also keeps the template it was cut by (shared by the
// strokes drawn over the same background image).
class StrokeMemo final : public StrokeReplayState {
public:
    int penType = 0;
    // Shared by the strokes drawn with the same settings.
    std::shared_ptr<const std::string> penText;
    CarriedSpeeds speeds;
    std::optional<float> penCarry;
    std::shared_ptr<gfx::Image> fillTemplate;  // treated as read-only
    bool fillWhiteOnDark = false;
    gfx::Rect fillTemplateRect;
};

}  // namespace kelm
