#pragma once

namespace kelm {

class WritingWindow;

// A window that is not there: it invalidates nothing, its size is 0 by 0
// and it sends nothing. It stands in for a missing window, so that no call
// has to ask for one. Defined apart, so callers cannot guess its operations.
WritingWindow& NoWritingWindow();

}  // namespace kelm
