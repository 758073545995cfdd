#pragma once

#include <memory>
#include <string>

#include "platform/gfx/Bitmap.h"

namespace kelm::host::testing {

std::unique_ptr<gfx::Bitmap> ReadPng(const std::string& path);

// How far two pictures of one size differ: the share of pixels whose colour
// differs by more than `threshold` in any channel.
double DifferingShare(const gfx::Bitmap& a, const gfx::Bitmap& b, int threshold);

// The share of pixels darker than mid-grey.
double InkedShare(const gfx::Bitmap& picture);

}  // namespace kelm::host::testing
