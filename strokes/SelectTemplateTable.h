#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kelm {

// The stored bytes of a stroke-template set: ids 1 and 2 are empty sets (one
// zero byte each), 3 and 4 the two built-in sets; none for any other id.
std::optional<std::span<const std::uint8_t>> SelectTemplateTable(int setId);

}  // namespace kelm
