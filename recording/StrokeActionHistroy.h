#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "recording/IAction.h"

namespace kelm {

class StrokeActionHistroyChangeListener;

// The undo/redo store: the recorded actions, oldest first, and the current
// action, the last one in effect (none: before the first action). The actions
// after the current one are the redo tail.
//
// Not thread-safe. A playback worker may read it; every change first tells
// the change listeners, which stop such readers (PrepareForChange).
class StrokeActionHistroy {
public:
    StrokeActionHistroy() = default;
    StrokeActionHistroy(const StrokeActionHistroy&) = delete;
    StrokeActionHistroy& operator=(const StrokeActionHistroy&) = delete;
    virtual ~StrokeActionHistroy();

    // Deletes every action; current becomes none.
    void Clear();
    // Deletes the redo tail, from the last action backwards; with current none, every action.
    void TruncateAfterCurrent();
    // Truncates the redo tail, appends the action and makes it current. False
    // (action left with the caller, history unchanged) when memory runs out.
    bool AppendAsCurrent(std::unique_ptr<IAction>& action);
    // Moves the current action without deleting anything; an index at or past
    // the end is taken as none.
    void SetCurrentIndex(std::optional<std::size_t> index);

    std::size_t GetCount() const { return m_actions.size(); }
    // Null when the index is not below the count.
    IAction* GetAction(std::size_t index) const {
        return index < m_actions.size() ? m_actions[index].get() : nullptr;
    }
    IAction* GetFirst() const { return GetAction(0); }
    IAction* GetLast() const { return m_actions.empty() ? nullptr : m_actions.back().get(); }
    IAction* GetCurrent() const { return m_current ? m_actions[*m_current].get() : nullptr; }
    std::optional<std::size_t> GetCurrentIndex() const { return m_current; }
    // The position of an action of this history, or none.
    std::optional<std::size_t> IndexOf(const IAction* action) const;

    // Change listeners are not owned; a listener removes itself before it goes.
    void AddChangeListener(StrokeActionHistroyChangeListener* listener);
    void RemoveChangeListener(StrokeActionHistroyChangeListener* listener);
    // Tells the change listeners that the history is about to change. Every
    // change above calls it; whoever changes an action of the history in place
    // (appending stroke points) calls it first.
    void PrepareForChange();

private:
    std::size_t KeptCount() const { return m_current ? *m_current + 1 : 0; }
    void DropRedoTail();

    std::vector<std::unique_ptr<IAction>> m_actions;
    std::optional<std::size_t> m_current;
    std::vector<StrokeActionHistroyChangeListener*> m_changeListeners;
};

}  // namespace kelm
