#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelm::templates {

// Authors the two built-in stroke-template sets (ids 3 and 4) in their stored
// little-endian "ZVST" form. The templates' ids, attributes, code sequences,
// segment counts and fallback tables are fixed facts of the sets; the segment
// geometry and the width profiles are shaped here from a few parameters per
// segment role (lead-in, connector, entry press, body, exit press, trail), then
// balanced so that the point totals come out exact. The output depends on
// nothing but this code, so every build yields the same bytes.
class StrokeTemplateSetGenerator {
public:
    // The stored bytes of set 3 or 4; empty for any other id.
    static std::vector<std::uint8_t> Generate(int setId);

    // Checks the authored set against every fixed count, bound and pinned
    // value; appends one line per violation to *problems. True when clean.
    static bool Verify(int setId, std::vector<std::string>* problems);
};

}  // namespace kelm::templates
