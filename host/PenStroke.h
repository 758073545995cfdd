#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/ink/InkSample.h"

namespace kelm::host {

// One written point as a script gives it: window pixels, pressure in [0, 1]
// or -1 for none, and the milliseconds since the previous point.
struct PenPoint {
    double x = 0.0;
    double y = 0.0;
    double pressure = -1.0;
    double dtMs = 0.0;
};

inline constexpr std::size_t kMaxPenPoints = 1'000'000;
inline constexpr double kMaxPenDtMs = 60'000.0;
inline constexpr double kMaxPenCoordinate = 1'000'000.0;
// The raw range a scripted pen reports its pressure in.
inline constexpr int kPenPressureMaximum = 1023;

// The device samples of one stroke: down at the first point, a move to each
// further point, and up at the last point at its time. Each sample's time is
// the exact sum of the delays up to it and its own (the first point's delay
// included), rounded to the millisecond. False with a message for an empty,
// oversized or non-finite stroke.
bool MakePenSamples(std::span<const PenPoint> points, int cursorId, std::vector<ink::InkSample>* samples,
                    std::string* message);

}  // namespace kelm::host
