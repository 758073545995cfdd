#pragma once

#include "platform/gfx/Types.h"

namespace kelm {

// out = the smallest rectangle holding a and b; out may alias a or b. An empty
// operand is not skipped: it counts as its corner point, so {0,0,0,0} pulls
// the union to the origin. True when the result has a positive area.
bool UnionRect(gfx::Rect* out, const gfx::Rect& a, const gfx::Rect& b);

}  // namespace kelm
