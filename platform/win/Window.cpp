#include "platform/win/Window.h"

#include <vector>

#include "platform/win/MessageQueue.h"
#include "platform/win/WindowTable.h"

namespace kelm::win {

Window::~Window() { Destroy(); }

bool Window::Create() {
    if (!m_handle.IsNull()) {
        return false;
    }
    m_handle = WindowTable::Instance().Register(this, MessageQueue::ForCurrentThread());
    return !m_handle.IsNull();
}

void Window::Destroy() {
    if (m_handle.IsNull()) {
        return;
    }
    const WindowHandle handle = m_handle;
    m_handle = {};
    std::shared_ptr<MessageQueue> queue = WindowTable::Instance().Unregister(handle);
    if (queue) {
        // Freed here, outside the queue's lock.
        std::vector<Message> dropped;
        queue->RemoveFor(handle, &dropped);
    }
}

LRESULT Window::WindowProc(UINT, WPARAM, LPARAM) { return 0; }

LRESULT DispatchToWindow(Window& window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window.WindowProc(message, wParam, lParam);
}

}  // namespace kelm::win
