#include "host/PenStroke.h"

#include <cmath>

namespace kelm::host {

bool MakePenSamples(std::span<const PenPoint> points, int cursorId, std::vector<ink::InkSample>* samples,
                    std::string* message) {
    if (points.empty()) {
        *message = "a stroke needs at least one point";
        return false;
    }
    if (points.size() > kMaxPenPoints) {
        *message = "a stroke has at most " + std::to_string(kMaxPenPoints) + " points";
        return false;
    }
    std::vector<ink::InkSample> out;
    out.reserve(points.size() + 1);
    // The running time is kept exact and each sample takes it rounded, so
    // delays such as 4.17 ms keep their rate instead of each rounding alone.
    double runningMs = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PenPoint& p = points[i];
        const std::string where = "point " + std::to_string(i) + ": ";
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxPenCoordinate ||
            std::fabs(p.y) > kMaxPenCoordinate) {
            *message = where + "x and y must be finite window pixels";
            return false;
        }
        if (!(p.pressure == -1.0 || (p.pressure >= 0.0 && p.pressure <= 1.0))) {
            *message = where + "pressure must be within 0..1, or -1 for none";
            return false;
        }
        if (!(p.dtMs >= 0.0 && p.dtMs <= kMaxPenDtMs)) {
            *message = where + "dtMs must be within 0.." + std::to_string(static_cast<int>(kMaxPenDtMs));
            return false;
        }
        runningMs += p.dtMs;
        ink::InkSample s;
        s.cursorId = cursorId;
        s.kind = i == 0 ? ink::InkSampleKind::Down : ink::InkSampleKind::Move;
        s.x = static_cast<float>(p.x);
        s.y = static_cast<float>(p.y);
        s.hasPressure = p.pressure >= 0.0;
        s.pressure = s.hasPressure ? static_cast<std::int32_t>(std::lround(p.pressure * kPenPressureMaximum)) : 0;
        s.pressureMinimum = 0;
        s.pressureMaximum = kPenPressureMaximum;
        s.timeMs = static_cast<std::uint64_t>(std::llround(runningMs));
        out.push_back(s);
    }
    // The pen lifts where it last touched: the last point is a move of its
    // own (a lift carries no new position), then the lift at the same time.
    out.push_back(out.back());
    out.back().kind = ink::InkSampleKind::Up;
    *samples = std::move(out);
    return true;
}

}  // namespace kelm::host
