#pragma once

#include <cstdint>

#include "recording/StrokeActionHistroyListener.h"
#include "recording/StrokeActionHistroySupport.h"

namespace kelm {

class ZVPT_ZvpcAtom;

// Replays a history for the content container of a pen-track file.
class ZVPTFileActionContentBuilder : public StrokeActionHistroySupport {
public:
    explicit ZVPTFileActionContentBuilder(StrokeActionHistroy* history,
                                          StrokeActionHistroyListener* listener = nullptr)
        : StrokeActionHistroySupport(history, listener) {}
};

// Where the stored drawing lies against the history: stroke points move by
// (canvasX, canvasY) canvas pixels and the move actions' offsets by (moveX,
// moveY), saturating at the limits of their fields.
struct ZVPT_ContentShift {
    std::int32_t canvasX = 0;
    std::int32_t canvasY = 0;
    std::int32_t moveX = 0;
    std::int32_t moveY = 0;
};

// Appends one data atom per replayed move, zoom, set-pen and stroke action to the
// target, shifted; change-pen, fill and image actions have none.
class ZVPTFileActionContentBuilderListener : public StrokeActionHistroyListener {
public:
    explicit ZVPTFileActionContentBuilderListener(ZVPT_ZvpcAtom* target, ZVPT_ContentShift shift = {})
        : m_target(target), m_shift(shift) {}

    bool BeforeAdd(IAction*) override { return true; }
    bool AfterAdd(IAction*) override { return true; }
    void OnUndo() override {}
    void OnRedo() override {}
    // False only when the atom cannot be made or added for want of memory: the
    // replay then stops rather than leave a file without the action.
    bool OnReplay(IAction* action) override;

private:
    ZVPT_ZvpcAtom* m_target;
    ZVPT_ContentShift m_shift;
};

}  // namespace kelm
