#pragma once

#include <memory>
#include <string>

#include "platform/gfx/Bitmap.h"

namespace kelm {

class WritingView;

// The view's painting and track-file operations that the control's image
// and file members call, each with the view's contract: the background image
// (owned by the view on success, else still the caller's), a region of the
// view rendered into a new bitmap (options: 0x01 with the background image,
// 0x02 transparent), a region written as PNG (1), JPEG (2) or GIF (3), and
// the pen-track file saved and opened.
bool ViewSetBackgroundImage(WritingView& view, std::unique_ptr<gfx::Image>& image);
std::unique_ptr<gfx::Bitmap> ViewRenderRegion(WritingView& view, int options, int x, int y, int width, int height);
bool ViewSaveImage(WritingView& view, const std::string& path, int type, int options, int x, int y, int width,
                   int height);
bool ViewSaveFile(WritingView& view, const std::string& path);
bool ViewOpenFile(WritingView& view, const std::string& path);

}  // namespace kelm
