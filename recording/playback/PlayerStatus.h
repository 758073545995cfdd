#pragma once

#include <cstdint>

namespace kelm {

// The player's state, and the value its status notification carries.
enum class PlayerStatus : std::int32_t {
    Stopped = 0,
    Playing = 1,
    Paused = 2,
};

}  // namespace kelm
