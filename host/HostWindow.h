#pragma once

#include <string>

#include "platform/win/Window.h"

namespace kelm::host {

// The host's top-level window: the control lives in it, and closing it ends
// the host's message loop.
class HostWindow final : public win::Window {
public:
    ~HostWindow() override { Destroy(); }
    bool IsClosed() const { return m_closed; }

protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

private:
    bool m_closed = false;
};

}  // namespace kelm::host
