#pragma once

#include <vector>

#include "platform/gfx/Types.h"

namespace kelm {

// The touching area of a finger contact: its outline in view pixels and its position.
struct TouchContact {
    std::vector<gfx::Point> outline;
    float x = 0.0f;
    float y = 0.0f;
};

}  // namespace kelm
