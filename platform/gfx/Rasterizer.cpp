/*
 * Turns a DevicePath into an A8 coverage mask using Cairo, on one scratch surface that is kept
 * between calls. FillMask and StrokeMask both run Prepare, Emit, the Cairo drawing call and
 * Finish, in that order. Prepare grows the surface when needed, clears the region-sized block at
 * its top-left and sets up the clip. Emit shifts the path so the region's corner lands on scratch
 * pixel (0, 0). The returned pointer points into the scratch, so a later call that redraws,
 * regrows or destroys it changes or frees that memory.
 */
#include "platform/gfx/Rasterizer.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/GraphicsPath.h"

namespace kelm::gfx {

// The first point after construction or Clear resets the bounds, because points is empty then.
void DevicePath::Add(double x, double y, std::uint8_t type) {
    if (points.empty()) {
        minX = maxX = x;
        minY = maxY = y;
    } else {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    points.push_back({x, y});
    types.push_back(type);
}

Rasterizer::~Rasterizer() {
    Destroy(m_mask);
}

// Handles a half-built scratch. Zeroing the sizes makes the next Prepare build a new surface.
void Rasterizer::Destroy(Scratch& scratch) {
    if (scratch.cr) cairo_destroy(scratch.cr);
    if (scratch.surface) cairo_surface_destroy(scratch.surface);
    scratch = Scratch{};
}

bool Rasterizer::Prepare(Scratch& scratch, cairo_format_t format, const DevicePath& path, const Rect& region) {
    // A scratch at least as large as the region in both directions is reused as it is.
    if (scratch.width < region.Width || scratch.height < region.Height) {
        Destroy(scratch);
        // Grow in steps so that a stroke of slowly growing dabs does not remake it each time.
        const int width = std::max(region.Width, std::min(std::max(scratch.width * 2, 128), 8192));
        const int height = std::max(region.Height, std::min(std::max(scratch.height * 2, 128), 8192));
        scratch.surface = cairo_image_surface_create(format, width, height);
        // On failure Cairo returns an error object rather than null, so the status is checked and
        // the object is still released.
        if (cairo_surface_status(scratch.surface) != CAIRO_STATUS_SUCCESS) {
            Destroy(scratch);
            return false;
        }
        scratch.cr = cairo_create(scratch.surface);
        if (cairo_status(scratch.cr) != CAIRO_STATUS_SUCCESS) {
            Destroy(scratch);
            return false;
        }
        scratch.width = width;
        scratch.height = height;
    }
    std::uint8_t* data = cairo_image_surface_get_data(scratch.surface);
    const int stride = cairo_image_surface_get_stride(scratch.surface);
    const std::size_t rowBytes = static_cast<std::size_t>(region.Width) * (format == CAIRO_FORMAT_A8 ? 1 : 4);
    // Only the region's block is cleared; the rest of a larger scratch keeps ink from earlier
    // calls.
    for (int row = 0; row < region.Height; ++row) std::memset(data + static_cast<std::ptrdiff_t>(row) * stride, 0, rowBytes);
    // Cairo must be told that its pixels changed outside its own calls.
    cairo_surface_mark_dirty(scratch.surface);

    cairo_t* cr = scratch.cr;
    cairo_new_path(cr);
    // The scratch is larger than the region: a path reaching past the region
    // must not leave ink in the part that a later call does not clear.
    const bool spills = path.minX < region.X || path.minY < region.Y || path.maxX > region.X + region.Width ||
                        path.maxY > region.Y + region.Height;
    if (spills) {
        // The clip is in scratch coordinates, where the region starts at the origin.
        cairo_reset_clip(cr);
        cairo_rectangle(cr, 0, 0, region.Width, region.Height);
        cairo_clip(cr);
        scratch.clipped = true;
    } else if (scratch.clipped) {
        cairo_reset_clip(cr);
        scratch.clipped = false;
    }
    return true;
}

void Rasterizer::Emit(cairo_t* cr, const DevicePath& path, const Rect& region) {
    const double ox = region.X, oy = region.Y;
    const std::size_t n = path.points.size();
    std::size_t i = 0;
    while (i < n) {
        // The close flag is stripped to get the point's kind.
        const std::uint8_t type = path.types[i] & ~GraphicsPath::kCloseFlag;
        const auto& p = path.points[i];
        // A Bézier uses two control points and an end point. With fewer than three points left,
        // the point is drawn as a line or move instead.
        if (type == GraphicsPath::kBezier && i + 2 < n) {
            const auto& q = path.points[i + 1];
            const auto& r = path.points[i + 2];
            cairo_curve_to(cr, p.x - ox, p.y - oy, q.x - ox, q.y - oy, r.x - ox, r.y - oy);
            i += 3;
        } else if (type == GraphicsPath::kStart || i == 0) {
            cairo_move_to(cr, p.x - ox, p.y - oy);
            ++i;
        } else {
            cairo_line_to(cr, p.x - ox, p.y - oy);
            ++i;
        }
        // The close flag is read from the last point consumed, which for a curve is its end point.
        if (path.types[i - 1] & GraphicsPath::kCloseFlag) cairo_close_path(cr);
    }
}

bool Rasterizer::Finish(Scratch& scratch) {
    if (cairo_status(scratch.cr) != CAIRO_STATUS_SUCCESS) {
        // A Cairo context in an error state draws nothing ever after: start anew.
        Destroy(scratch);
        return false;
    }
    // Flushing makes Cairo's drawing visible to anyone reading the data pointer.
    cairo_surface_flush(scratch.surface);
    return true;
}

const std::uint8_t* Rasterizer::FillMask(const DevicePath& path, const Rect& region, FillMode fillMode,
                                         bool antialias, int* stride) {
    if (!Prepare(m_mask, CAIRO_FORMAT_A8, path, region)) return nullptr;
    cairo_t* cr = m_mask.cr;
    Emit(cr, path, region);
    // Alternate maps to even-odd.
    cairo_set_fill_rule(cr, fillMode == FillMode::Winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_fill(cr);
    if (!Finish(m_mask)) return nullptr;
    *stride = cairo_image_surface_get_stride(m_mask.surface);
    return cairo_image_surface_get_data(m_mask.surface);
}

const std::uint8_t* Rasterizer::StrokeMask(const DevicePath& path, const Rect& region, double lineWidth,
                                           bool antialias, int* stride) {
    if (!Prepare(m_mask, CAIRO_FORMAT_A8, path, region)) return nullptr;
    cairo_t* cr = m_mask.cr;
    // A stroke reaches past its points: always clip it to the region.
    if (!m_mask.clipped) {
        cairo_rectangle(cr, 0, 0, region.Width, region.Height);
        cairo_clip(cr);
        m_mask.clipped = true;
    }
    Emit(cr, path, region);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 10.0);
    cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_stroke(cr);
    if (!Finish(m_mask)) return nullptr;
    *stride = cairo_image_surface_get_stride(m_mask.surface);
    return cairo_image_surface_get_data(m_mask.surface);
}

}  // namespace kelm::gfx
