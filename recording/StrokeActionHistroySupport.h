#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/Bitmap.h"

namespace kelm {

class IAction;
class ActionMove;
class ActionZoom;
class ActionChangePen;
class ActionSetPen;
class ActionStroke;
class ActionFillColor;
class ActionDrawImage;
class StrokeActionHistroy;
class StrokeActionHistroyListener;

// The operations on one history on behalf of one listener. Neither is owned;
// either may be missing, and then every operation does nothing or returns
// none or false. Times are milliseconds, durations too.
class StrokeActionHistroySupport {
public:
    explicit StrokeActionHistroySupport(StrokeActionHistroy* history,
                                        StrokeActionHistroyListener* listener = nullptr);
    StrokeActionHistroySupport(const StrokeActionHistroySupport&) = delete;
    StrokeActionHistroySupport& operator=(const StrokeActionHistroySupport&) = delete;
    // Leaves the history and its actions alone.
    virtual ~StrokeActionHistroySupport();

    virtual void SetListener(StrokeActionHistroyListener* listener);
    virtual StrokeActionHistroyListener* GetListener() const;

    // Each creator makes a new action, asks the listener, cuts the redo tail,
    // appends the action as the current one and tells the listener. None when
    // there is no history, memory runs out, or the listener refuses it (the
    // action is then deleted) or answers AfterAdd with false (the action then
    // stays in the history).
    virtual ActionMove* AddMove(std::uint64_t startMs, std::uint32_t durationMs, std::int32_t x, std::int32_t y);
    virtual ActionZoom* AddZoom(std::uint64_t startMs, std::uint32_t durationMs, float zoom);
    virtual ActionChangePen* AddChangePen(std::uint64_t startMs, std::uint32_t durationMs, std::int32_t penType);
    virtual ActionSetPen* AddSetPen(std::uint64_t startMs, std::uint32_t durationMs, const std::string& text);
    // A stroke without points; the caller appends them.
    virtual ActionStroke* AddStroke(std::int32_t cursorId, std::uint64_t startMs, std::uint32_t durationMs);
    virtual ActionFillColor* AddFillColor(std::uint64_t startMs, std::uint32_t durationMs, std::int32_t x,
                                          std::int32_t y, std::uint32_t argb);
    // Takes the image when it makes an action (a refused action, or one the
    // history has no room for, is deleted with it); without a history, or
    // when memory for the action runs out, the image stays with the caller.
    virtual ActionDrawImage* AddDrawImage(std::uint64_t startMs, std::uint32_t durationMs,
                                          std::unique_ptr<gfx::Image>&& image, std::int32_t x, std::int32_t y,
                                          std::int32_t srcX, std::int32_t srcY, std::int32_t srcW,
                                          std::int32_t srcH);
    virtual IAction* GetCurrentAction() const;
    // Deletes every action; no listener call.
    virtual void Clear();
    virtual bool CanUndo() const;
    // Moves current one action back (to none from the first); tells OnUndo
    // when asked, also when nothing moved.
    virtual void Undo(bool notify);
    virtual bool CanRedo() const;
    // Moves current one action forward (to the first from none); tells OnRedo
    // when asked, also when nothing moved.
    virtual void Redo(bool notify);
    // Hands the actions from the first through the current one to OnReplay.
    // False without a history or when the listener ends the replay.
    virtual bool ReplayToCurrent();

    StrokeActionHistroy* GetHistory() const { return m_history; }

private:
    template <class T, class... Args>
    T* Add(Args&&... args);

    StrokeActionHistroyListener* m_listener;
    StrokeActionHistroy* m_history;
};

}  // namespace kelm
