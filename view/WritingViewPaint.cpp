// Painting, the background image, image export and the flood fill.
#include "view/WritingView.h"

namespace kelm {

void WritingView::Paint(gfx::Graphics*, int, int, int, int) {}

void WritingView::FillColor(int, int, std::uint32_t) {}

}  // namespace kelm
