/*
 * Adds typed actions to a history through one template, Add. Add builds the action, lets the
 * listener veto it with BeforeAdd, appends it as current, and reports it through AfterAdd. Undo
 * and Redo move only the current index, so undone actions stay in the history until the next add
 * truncates them. ReplayToCurrent hands the actions from the first to the current one to OnReplay.
 * Without a history, adds return null, Clear, Undo and Redo change nothing, and replay returns
 * false.
 */
#include "recording/StrokeActionHistroySupport.h"

#include <new>

#include "recording/ActionChangePen.h"
#include "recording/ActionDrawImage.h"
#include "recording/ActionFillColor.h"
#include "recording/ActionMove.h"
#include "recording/ActionSetPen.h"
#include "recording/ActionStroke.h"
#include "recording/ActionZoom.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroyListener.h"

namespace kelm {

StrokeActionHistroySupport::StrokeActionHistroySupport(StrokeActionHistroy* history,
                                                       StrokeActionHistroyListener* listener)
    : m_listener(listener), m_history(history) {}

StrokeActionHistroySupport::~StrokeActionHistroySupport() = default;

void StrokeActionHistroySupport::SetListener(StrokeActionHistroyListener* listener) { m_listener = listener; }

StrokeActionHistroyListener* StrokeActionHistroySupport::GetListener() const { return m_listener; }

template <class T, class... Args>
T* StrokeActionHistroySupport::Add(Args&&... args) {
    // Checked before construction, so nothing is built for a missing history.
    if (m_history == nullptr) {
        return nullptr;
    }
    std::unique_ptr<IAction> action;
    try {
        // Only out-of-memory is caught here; it gives null with nothing added.
        action = std::make_unique<T>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // A raw pointer kept for the return value. Once AppendAsCurrent moves the unique_ptr out, the
    // history owns the action and made still points at it.
    T* made = static_cast<T*>(action.get());
    if (m_listener != nullptr && !m_listener->BeforeAdd(made)) {
        // A refused action never enters the history; it is destroyed with the local unique_ptr.
        return nullptr;
    }
    if (!m_history->AppendAsCurrent(action)) {
        // A failed append leaves the action in the local unique_ptr, so it is freed here as well.
        return nullptr;
    }
    if (m_listener != nullptr && !m_listener->AfterAdd(made)) {
        // A false AfterAdd makes the add return null, yet the action stays current in the history.
        return nullptr;
    }
    return made;
}

ActionMove* StrokeActionHistroySupport::AddMove(std::uint64_t startMs, std::uint32_t durationMs, std::int32_t x,
                                                std::int32_t y) {
    return Add<ActionMove>(startMs, durationMs, x, y);
}

ActionZoom* StrokeActionHistroySupport::AddZoom(std::uint64_t startMs, std::uint32_t durationMs, float zoom) {
    return Add<ActionZoom>(startMs, durationMs, zoom);
}

ActionChangePen* StrokeActionHistroySupport::AddChangePen(std::uint64_t startMs, std::uint32_t durationMs,
                                                          std::int32_t penType) {
    return Add<ActionChangePen>(startMs, durationMs, penType);
}

ActionSetPen* StrokeActionHistroySupport::AddSetPen(std::uint64_t startMs, std::uint32_t durationMs,
                                                    const std::string& text) {
    // Checked here as well, so the text is not copied for a missing history.
    if (m_history == nullptr) {
        return nullptr;
    }
    std::string copy;
    try {
        // Running out of memory for the copy returns null. The copy is then moved into Add.
        copy = text;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return Add<ActionSetPen>(startMs, durationMs, std::move(copy));
}

ActionStroke* StrokeActionHistroySupport::AddStroke(std::int32_t cursorId, std::uint64_t startMs,
                                                    std::uint32_t durationMs) {
    return Add<ActionStroke>(cursorId, startMs, durationMs);
}

ActionFillColor* StrokeActionHistroySupport::AddFillColor(std::uint64_t startMs, std::uint32_t durationMs,
                                                          std::int32_t x, std::int32_t y, std::uint32_t argb) {
    return Add<ActionFillColor>(startMs, durationMs, x, y, argb);
}

ActionDrawImage* StrokeActionHistroySupport::AddDrawImage(std::uint64_t startMs, std::uint32_t durationMs,
                                                          std::unique_ptr<gfx::Image>&& image, std::int32_t x,
                                                          std::int32_t y, std::int32_t srcX, std::int32_t srcY,
                                                          std::int32_t srcW, std::int32_t srcH) {
    // The image is moved only when the action is constructed, so it stays
    // with the caller when Add gives up before that.
    return Add<ActionDrawImage>(startMs, durationMs, std::move(image), x, y, srcX, srcY, srcW, srcH);
}

IAction* StrokeActionHistroySupport::GetCurrentAction() const {
    return m_history != nullptr ? m_history->GetCurrent() : nullptr;
}

void StrokeActionHistroySupport::Clear() {
    if (m_history != nullptr) {
        m_history->Clear();
    }
}

bool StrokeActionHistroySupport::CanUndo() const {
    // Undo needs a current action. With none, everything is already undone.
    return m_history != nullptr && m_history->GetCount() > 0 && m_history->GetCurrentIndex().has_value();
}

void StrokeActionHistroySupport::Undo(bool notify) {
    if (m_history == nullptr) {
        return;
    }
    const std::optional<std::size_t> current = m_history->GetCurrentIndex();
    if (m_history->GetCount() > 0 && current) {
        // For example, current 0 becomes none and current 3 becomes 2. Nothing is deleted, so Redo
        // can bring the action back.
        m_history->SetCurrentIndex(*current > 0 ? std::optional<std::size_t>(*current - 1) : std::nullopt);
    }
    // The listener is told whenever notify is set, even when the index did not move.
    if (notify && m_listener != nullptr) {
        m_listener->OnUndo();
    }
}

bool StrokeActionHistroySupport::CanRedo() const {
    if (m_history == nullptr || m_history->GetCount() == 0) {
        return false;
    }
    const std::optional<std::size_t> current = m_history->GetCurrentIndex();
    // With none current, redo goes to index 0; otherwise it needs an action after the current one.
    // For example, current 4 of 5 cannot redo.
    return !current || *current + 1 < m_history->GetCount();
}

void StrokeActionHistroySupport::Redo(bool notify) {
    if (m_history == nullptr) {
        return;
    }
    if (m_history->GetCount() > 0) {
        const std::optional<std::size_t> current = m_history->GetCurrentIndex();
        // With none current, Redo brings back the first action. From the last action, it leaves
        // the index where it is.
        if (!current) {
            m_history->SetCurrentIndex(0);
        } else if (*current + 1 < m_history->GetCount()) {
            m_history->SetCurrentIndex(*current + 1);
        }
    }
    // As with Undo, the listener is told even when nothing moved.
    if (notify && m_listener != nullptr) {
        m_listener->OnRedo();
    }
}

bool StrokeActionHistroySupport::ReplayToCurrent() {
    if (m_history == nullptr) {
        return false;
    }
    const std::optional<std::size_t> current = m_history->GetCurrentIndex();
    if (!current) {
        // With nothing current there is nothing to replay, which counts as success.
        return true;
    }
    // Inclusive, so the current action is replayed too. For example, current 2 replays 0, 1 and 2.
    for (std::size_t i = 0; i <= *current; ++i) {
        IAction* action = m_history->GetAction(i);
        if (action == nullptr) {
            break;  // the listener emptied the history under the replay
        }
        // A listener that returns false stops the replay and makes it return false.
        if (m_listener != nullptr && !m_listener->OnReplay(action)) {
            return false;
        }
    }
    return true;
}

}  // namespace kelm
