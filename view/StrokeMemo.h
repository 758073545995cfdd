#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Types.h"
#include "recording/StrokeReplayState.h"
#include "view/PenCarryOver.h"

namespace kelm {

// What the view remembers of a stroke drawn live, taken just before the
// pen's pen-down: the pen that drew it (its kind and whole settings text),
// the carried-over speeds and the pen's own carry-over. A replay draws the
// stroke from exactly this, whatever pens and speeds the replay has reached,
// with a pen of its own, so that strokes of several cursors drawn at once
// replay apart. The pressures the pen was handed and the times are kept by
// the stroke. A fill pen's stroke also keeps the template it was cut by
// (shared by the strokes drawn over the same background image).
//
// The pen holds while the host's pen changes are recorded: a pen change that
// is not recorded restyles every stroke (the style generation moves on), and
// the stroke then replays with the pen the history and the host give it, the
// rest of its memo still applying.
class StrokeMemo final : public StrokeReplayState {
public:
    // The carried-over speeds a pen call of the stroke found, where another
    // stroke drawn meanwhile had changed them since the stroke's previous call.
    struct SpeedsAt {
        std::uint32_t call;  // 0 the pen-down, then one per point
        CarriedSpeeds speeds;
    };

    int penType = 0;
    // Shared by the strokes drawn with the same settings.
    std::shared_ptr<const std::string> penText;
    std::uint64_t styleGeneration = 0;
    CarriedSpeeds speeds;
    std::vector<SpeedsAt> callSpeeds;  // by call, ascending
    std::optional<float> penCarry;
    std::shared_ptr<gfx::Image> fillTemplate;  // treated as read-only
    bool fillWhiteOnDark = false;
    gfx::Rect fillTemplateRect;
};

}  // namespace kelm
