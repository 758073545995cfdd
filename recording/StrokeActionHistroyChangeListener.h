#pragma once

namespace kelm {

// Told before a history changes in any way (an action added or deleted, the
// current action moved, points appended to a stroke). A playback that reads
// the history from its worker thread stops that worker here, so the history
// never changes under a reader.
class StrokeActionHistroyChangeListener {
public:
    virtual ~StrokeActionHistroyChangeListener() = default;

    virtual void BeforeHistoryChange() = 0;
};

}  // namespace kelm
