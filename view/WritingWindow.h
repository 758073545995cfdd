#pragma once

#include "platform/win/MessageParam.h"
#include "platform/win/MessageTypes.h"

namespace kelm {

// What the writing view and the player adapters need of the control's
// window. The order of the virtual operations is part of the contract.
//
// SendNotifyMessage keeps two timings: from the window's own thread the
// message is handled before the call returns; from any other thread it is
// queued, handled in the order sent, and never waited for. A message's
// argument block is lent by the sender for the call (see MessageParam): read
// in place when handled at once, copied into the message when queued, so the
// sender ends its own block after the call either way. Without a window the
// three message operations return false.
class WritingWindow {
public:
    virtual ~WritingWindow() = default;

    // View pixels; the window clips to its client area.
    virtual void InvalidateViewRect(int left, int top, int right, int bottom) = 0;
    virtual void InvalidateAll() = 0;
    virtual void GetViewSize(int* width, int* height) = 0;
    // Handled at once on the window's own thread; true for a non-zero result.
    virtual bool SendMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept = 0;
    virtual bool PostMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept = 0;
    virtual bool SendNotifyMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept = 0;
    virtual void ShowLoadProgress() = 0;
    virtual void SetLoadProgress(int value) = 0;
    virtual void HideLoadProgress() = 0;
};

}  // namespace kelm
