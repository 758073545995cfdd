#pragma once

#include "platform/gfx/Matrix.h"

namespace kelm {

// Implemented by a PaintCanvas that shows the canvas through a view transform
// (the writing view): it gives the matrix from view pixels to canvas pixels.
// A pen reaches it by asking its PaintCanvas for this interface; a canvas
// without it shows canvas pixels as they are.
class ViewTransformCanvas {
public:
    virtual ~ViewTransformCanvas() = default;
    // False when there is no such matrix (the view transform is not invertible).
    virtual bool GetInverseViewMatrix(gfx::Matrix* matrix) = 0;
};

}  // namespace kelm
