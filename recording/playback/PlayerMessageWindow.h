#pragma once

#include "platform/win/Window.h"
#include "view/WritingWindow.h"

namespace kelm {

class PenTrackPlayerCanvas;
class PenTrackPlayerListener;

// A headless window that receives the player's two messages and performs
// them on a canvas and a listener of its own thread, as the control does for
// the writing view; tools and tests drive a player through it. It is also the
// WritingWindow the player adapters send through. Invalidation and load
// progress do nothing.
class PlayerMessageWindow final : public WritingWindow, public win::Window {
public:
    // Neither is owned; either may be null. Create() makes the window.
    PlayerMessageWindow(PenTrackPlayerCanvas* canvas, PenTrackPlayerListener* listener);
    ~PlayerMessageWindow() override;

    void InvalidateViewRect(int left, int top, int right, int bottom) override;
    void InvalidateAll() override;
    void GetViewSize(int* width, int* height) override;
    bool SendMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept override;
    bool PostMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept override;
    bool SendNotifyMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept override;
    void ShowLoadProgress() override;
    void SetLoadProgress(int value) override;
    void HideLoadProgress() override;

protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

private:
    win::LRESULT Handle(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

    PenTrackPlayerCanvas* m_canvas;  // never null: a canvas that draws nothing stands in
    PenTrackPlayerListener* m_listener;
};

}  // namespace kelm
