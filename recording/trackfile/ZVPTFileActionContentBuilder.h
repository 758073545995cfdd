#pragma once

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

// Appends one data atom per replayed move, zoom, set-pen and stroke action to the
// target; change-pen, fill and image actions have none.
class ZVPTFileActionContentBuilderListener : public StrokeActionHistroyListener {
public:
    explicit ZVPTFileActionContentBuilderListener(ZVPT_ZvpcAtom* target) : m_target(target) {}

    bool BeforeAdd(IAction*) override { return true; }
    bool AfterAdd(IAction*) override { return true; }
    void OnUndo() override {}
    void OnRedo() override {}
    // False only when the atom cannot be made or added for want of memory: the
    // replay then stops rather than leave a file without the action.
    bool OnReplay(IAction* action) override;

private:
    ZVPT_ZvpcAtom* m_target;
};

}  // namespace kelm
