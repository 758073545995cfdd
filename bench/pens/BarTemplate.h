#pragma once

#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Graphics.h"

namespace kelm {

// A fill-pen template: black bars 60 pixels wide every 120 on white.
inline std::unique_ptr<gfx::Bitmap> BarTemplate(int width, int height) {
    auto image = gfx::Bitmap::Create(width, height);
    auto graphics = gfx::Graphics::FromImage(image.get());
    graphics->Clear(0xFFFFFFFFu);
    const gfx::SolidBrush black(0xFF000000u);
    for (int x = 0; x < width; x += 120) graphics->FillRectangle(black, x, 0, 60, height);
    return image;
}

}  // namespace kelm
