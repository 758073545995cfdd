#pragma once

#include <functional>
#include <string>

#include "platform/win/Window.h"

namespace kelm::host {

// The host's top-level window: the user may resize it, and closing it ends
// the host's message loop. On a scaled screen it counts device pixels, so
// the controls in it draw at the screen's full resolution.
class HostWindow final : public win::Window {
public:
    HostWindow();
    ~HostWindow() override { Destroy(); }
    bool IsClosed() const { return m_closed; }
    // Called with the new client size at each WM_SIZE after creation.
    void SetSizeHandler(std::function<void(int width, int height)> handler) { m_onSize = std::move(handler); }

protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

private:
    bool m_closed = false;
    std::function<void(int, int)> m_onSize;
};

}  // namespace kelm::host
