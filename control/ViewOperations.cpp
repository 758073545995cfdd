// Until the view paints, exports and keeps track files itself, each
// operation answers its failure value.
#include "control/ViewOperations.h"

#include "view/WritingView.h"

namespace kelm {

bool ViewSetBackgroundImage(WritingView&, std::unique_ptr<gfx::Image>&) { return false; }

std::unique_ptr<gfx::Bitmap> ViewRenderRegion(WritingView&, int, int, int, int, int) { return nullptr; }

bool ViewSaveImage(WritingView&, const std::string&, int, int, int, int, int, int) { return false; }

bool ViewSaveFile(WritingView&, const std::string&) { return false; }

bool ViewOpenFile(WritingView&, const std::string&) { return false; }

}  // namespace kelm
