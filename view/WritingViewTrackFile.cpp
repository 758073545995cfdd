// The track-file hooks: what a saved file holds and how a loaded one is applied.
#include "view/WritingView.h"

namespace kelm {

bool WritingView::OnBuildBegin() { return true; }

bool WritingView::OnBuildHeader(ZVPT_DataHeaderAtom*) { return true; }

bool WritingView::OnBuildContent(ZVPT_ZvpcAtom*) { return true; }

bool WritingView::OnBuildEnd() { return true; }

void WritingView::OnLoadBegin() {}

void WritingView::OnLoadHeader(ZVPT_DataHeaderAtom*) {}

void WritingView::OnLoadContent(ZVPT_ZvpcAtom*) {}

void WritingView::OnLoadEnd() {}

}  // namespace kelm
