/*
 * Keeps the list of recorded actions and the index of the current one, and calls PrepareForChange
 * before each change so that listeners can stop readers first. Actions are deleted only by popping
 * them from the back, whether by Clear, TruncateAfterCurrent or AppendAsCurrent. SetCurrentIndex
 * moves the index without deleting anything.
 */
#include "recording/StrokeActionHistroy.h"

#include <algorithm>
#include <new>

#include "recording/StrokeActionHistroyChangeListener.h"

namespace kelm {

StrokeActionHistroy::~StrokeActionHistroy() { Clear(); }

void StrokeActionHistroy::Clear() {
    // An empty history with no current action has nothing to change, so the listeners are not
    // told.
    if (m_actions.empty() && !m_current) {
        return;
    }
    PrepareForChange();
    m_current.reset();
    // Pops one at a time, so the actions are destroyed newest first.
    while (!m_actions.empty()) {
        m_actions.pop_back();
    }
}

void StrokeActionHistroy::TruncateAfterCurrent() {
    // KeptCount is the current index + 1, or 0 with none. For example, current 2 of 5 actions
    // keeps 3 and drops 2.
    if (m_actions.size() > KeptCount()) {
        PrepareForChange();
        DropRedoTail();
    }
}

void StrokeActionHistroy::DropRedoTail() {
    const std::size_t keep = KeptCount();
    while (m_actions.size() > keep) {
        m_actions.pop_back();
    }
}

bool StrokeActionHistroy::AppendAsCurrent(std::unique_ptr<IAction>& action) {
    if (!action) {
        return false;
    }
    PrepareForChange();
    // Reserve before truncating, so a failure leaves the redo tail in place.
    const std::size_t newCount = KeptCount() + 1;
    try {
        if (m_actions.capacity() < newCount) {
            // Grows the list to at least twice its size, so repeated appends do not reallocate
            // every time. The listeners have already been told even when this reserve fails.
            m_actions.reserve(std::max(newCount, m_actions.size() * 2));
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    DropRedoTail();
    m_actions.push_back(std::move(action));
    // The appended action is now the last one, so the current index points at it.
    m_current = m_actions.size() - 1;
    return true;
}

void StrokeActionHistroy::SetCurrentIndex(std::optional<std::size_t> index) {
    // Turns an out-of-range index into none, so m_current always names an existing action or is
    // empty.
    if (index && *index >= m_actions.size()) {
        index.reset();
    }
    // Moving the index to where it already is tells no listener.
    if (index == m_current) {
        return;
    }
    PrepareForChange();
    m_current = index;
}

std::optional<std::size_t> StrokeActionHistroy::IndexOf(const IAction* action) const {
    if (action == nullptr) {
        return std::nullopt;
    }
    // From the end: the actions asked for are mostly the recent ones.
    for (std::size_t i = m_actions.size(); i > 0; --i) {
        if (m_actions[i - 1].get() == action) {
            return i - 1;
        }
    }
    return std::nullopt;
}

void StrokeActionHistroy::AddChangeListener(StrokeActionHistroyChangeListener* listener) {
    if (listener != nullptr &&
        std::find(m_changeListeners.begin(), m_changeListeners.end(), listener) == m_changeListeners.end()) {
        m_changeListeners.push_back(listener);
    }
}

void StrokeActionHistroy::RemoveChangeListener(StrokeActionHistroyChangeListener* listener) {
    std::erase(m_changeListeners, listener);
}

void StrokeActionHistroy::PrepareForChange() {
    // Each listener is told in the order it was added.
    for (std::size_t i = 0; i < m_changeListeners.size(); ++i) {
        m_changeListeners[i]->BeforeHistoryChange();
    }
}

}  // namespace kelm
