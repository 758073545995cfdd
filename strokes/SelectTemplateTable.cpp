#include "strokes/SelectTemplateTable.h"

#include "resources/templates/StrokeTemplateSetData.h"

namespace kelm {

namespace {
// Each empty set is a table of its own.
const std::uint8_t kEmptySet1[1] = {0};
const std::uint8_t kEmptySet2[1] = {0};
}  // namespace

std::optional<std::span<const std::uint8_t>> SelectTemplateTable(int setId) {
    switch (setId) {
        case 1: return std::span<const std::uint8_t>(kEmptySet1);
        case 2: return std::span<const std::uint8_t>(kEmptySet2);
        case 3: return templates::StrokeTemplateSet3();
        case 4: return templates::StrokeTemplateSet4();
        default: return std::nullopt;
    }
}

}  // namespace kelm
