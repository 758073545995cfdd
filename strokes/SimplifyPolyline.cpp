#include "strokes/SimplifyPolyline.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelm {

std::vector<int> SimplifyPolyline(std::span<const gfx::PointF> points, double tolerance) {
    const int n = static_cast<int>(points.size());
    std::vector<int> kept;
    if (n < 3) {
        for (int i = 0; i < n; ++i) kept.push_back(i);
        return kept;
    }
    kept.push_back(0);
    kept.push_back(n - 1);
    int last = n - 1;
    while (last > 0 && points[last].X == points[0].X && points[last].Y == points[0].Y) --last;
    SimplifyPolylineStep(points, 0, last, kept, tolerance);
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

void SimplifyPolylineStep(std::span<const gfx::PointF> points, int first, int last, std::vector<int>& kept,
                          double tolerance) {
    // Ranges wait on an explicit stack: a spiral would otherwise recurse once
    // per point.
    std::vector<std::pair<int, int>> ranges{{first, last}};
    while (!ranges.empty()) {
        const auto [a, b] = ranges.back();
        ranges.pop_back();
        if (a >= b) continue;
        const gfx::PointF pa = points[a];
        const gfx::PointF pb = points[b];
        const float cx = pb.X - pa.X;
        const float cy = pb.Y - pa.Y;
        const float chord = std::sqrt(cx * cx + cy * cy);
        // A zero chord makes every distance undefined: nothing in the range
        // survives.
        if (!(chord != 0.0f)) continue;
        int best = -1;
        double bestDistance = 0.0;
        // The range's first point lies on its own chord; rounding must not
        // let it be chosen, or the range would split into itself for ever.
        for (int i = a + 1; i < b; ++i) {
            const gfx::PointF p = points[i];
            const float twiceArea = p.Y * pb.X + pb.Y * pa.X + p.X * pa.Y - pa.Y * pb.X - p.X * pb.Y - p.Y * pa.X;
            const double d = static_cast<double>(std::fabs(twiceArea)) * 0.5 / chord * 2.0;
            if (d > 0.0 && d > bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        if (best >= 0 && bestDistance > tolerance) {
            kept.push_back(best);
            ranges.emplace_back(best, b);
            ranges.emplace_back(a, best);
        }
    }
}

}  // namespace kelm
