#pragma once

#include <array>

namespace kelm {

// A piecewise-linear curve over one brush input. The points stay in the order
// given; a count of 0 means the setting does not follow the input.
struct InputCurve {
    static constexpr int kMaxPoints = 8;

    std::array<float, kMaxPoints> x{};
    std::array<float, kMaxPoints> y{};
    int count = 0;
};

}  // namespace kelm
