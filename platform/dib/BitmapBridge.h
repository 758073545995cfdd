#pragma once

#include <memory>

#include "platform/dib/Gdi.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Types.h"

// Between the graphics layer's straight-alpha bitmaps and GDI bitmaps: what a
// flood fill on the visible picture needs.
namespace kelm::dib {

// A 32-bit top-down BI_RGB DIB section of the bitmap's size holding the
// bitmap composited (source-over, by the graphics layer's compositor) over an
// opaque background colour (its alpha is ignored): every pixel is opaque, the
// fourth byte 0xFF. Null when the section cannot be made.
std::unique_ptr<GdiBitmap> CreateDibFromBitmap(const gfx::Bitmap& bitmap, gfx::ARGB background);

// Copies the GDI bitmap's picture onto the area the two share from (0, 0),
// every pixel opaque. False when the GDI bitmap cannot be read.
bool CopyDibToBitmap(const GdiBitmap& source, gfx::Bitmap& target);

}  // namespace kelm::dib
