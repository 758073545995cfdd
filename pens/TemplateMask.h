#pragma once

#include <memory>

#include <opencv2/core.hpp>

#include "platform/gfx/Bitmap.h"

namespace kelm {

// The image helpers behind the fill pen's template mask. A mask pixel is
// opaque white (0xFFFFFFFF) on the glyph and opaque black elsewhere.

// The image drawn over transparent white and read back as 8-bit BGR; empty
// when it cannot be read back. Transparent pixels read as white.
cv::Mat BitmapToColorMat(const gfx::Image* image);
// An 8-bit one-channel matrix as opaque grey pixels; null on failure.
std::unique_ptr<gfx::Bitmap> GrayMatToBitmap(const cv::Mat& gray);
// A light glyph on a dark ground: grey above 30 is glyph.
std::unique_ptr<gfx::Bitmap> BinarizeDark(const gfx::Image* image);
// A dark glyph on a light ground: grey up to 230 is glyph.
std::unique_ptr<gfx::Bitmap> BinarizeLight(const gfx::Image* image);

// BinarizeDark (whiteOnDark) or BinarizeLight in one pass over the image's
// pixels, with no copies in between; the same bytes. Writes into reuse when
// it has the image's size, else into a new bitmap; null when none can be made.
std::unique_ptr<gfx::Bitmap> BuildTemplateMask(const gfx::Image& image, bool whiteOnDark,
                                               std::unique_ptr<gfx::Bitmap> reuse = nullptr);

}  // namespace kelm
