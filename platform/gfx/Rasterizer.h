#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/gfx/Types.h"

namespace kelm::gfx {

// A path in device coordinates in Cairo's convention (pixel x covers [x, x + 1]),
// with the point types of GraphicsPath, and the bounds of its points.
struct DevicePath {
    struct Pt {
        double x;
        double y;
    };
    std::vector<Pt> points;
    std::vector<std::uint8_t> types;
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;

    void Clear() {
        points.clear();
        types.clear();
    }
    void Add(double x, double y, std::uint8_t type);
};

// Renders device paths with Cairo into scratch surfaces that are kept and
// reused between calls, so that small shapes cost no allocation. A scratch
// covers the region asked for, with its row 0 on the region's top row.
class Rasterizer {
public:
    Rasterizer() = default;
    ~Rasterizer();
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    // Coverage (A8) of the filled path over the region; null when the scratch
    // cannot be made.
    const std::uint8_t* FillMask(const DevicePath& path, const Rect& region, FillMode fillMode, bool antialias,
                                 int* stride);
    // Coverage of the path stroked with a line of the given width (device pixels).
    const std::uint8_t* StrokeMask(const DevicePath& path, const Rect& region, double lineWidth, bool antialias,
                                   int* stride);
private:
    struct Scratch {
        cairo_surface_t* surface = nullptr;
        cairo_t* cr = nullptr;
        int width = 0;
        int height = 0;
        bool clipped = false;
    };

    bool Prepare(Scratch& scratch, cairo_format_t format, const DevicePath& path, const Rect& region);
    static void Emit(cairo_t* cr, const DevicePath& path, const Rect& region);
    static void Destroy(Scratch& scratch);
    bool Finish(Scratch& scratch);

    Scratch m_mask;
};

}  // namespace kelm::gfx
