#pragma once

#include <optional>

namespace kelm {

struct CanvasSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const CanvasSize&, const CanvasSize&) = default;
};

// The canvas size that holds `need` and grows toward `want` as far as the
// picture limits allow: `want` itself (each side at least need's) where it
// fits; otherwise each side keeps at least need's and they share the pixel
// budget in proportion to want's. None when `need` is past the limits.
std::optional<CanvasSize> FitCanvasSize(CanvasSize need, CanvasSize want);

}  // namespace kelm
