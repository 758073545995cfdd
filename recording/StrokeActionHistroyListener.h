#pragma once

namespace kelm {

class IAction;

// The callbacks of a history support. A listener that ignores a bool
// callback returns true; one that ignores OnUndo or OnRedo does nothing.
class StrokeActionHistroyListener {
public:
    virtual ~StrokeActionHistroyListener() = default;

    // Asked before a new action joins the history; false refuses it.
    virtual bool BeforeAdd(IAction* action) = 0;
    // Told after the action became current; false makes the add return none,
    // but the action stays in the history.
    virtual bool AfterAdd(IAction* action) = 0;
    virtual void OnUndo() = 0;
    virtual void OnRedo() = 0;
    // One action of a replay, first to current; false ends the replay.
    virtual bool OnReplay(IAction* action) = 0;
};

}  // namespace kelm
