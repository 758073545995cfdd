#include "platform/win/Window.h"

#include <vector>

#include "platform/win/MessageQueue.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowTable.h"

namespace kelm::win {

Window::~Window() { Destroy(); }

bool Window::Create() {
    if (!m_handle.IsNull()) {
        return false;
    }
    const std::shared_ptr<MessageQueue>& queue = MessageQueue::ForCurrentThread();
    m_handle = WindowTable::Instance().Register(this, queue);
    if (m_handle.IsNull()) {
        return false;
    }
    m_ownerQueue.store(queue.get(), std::memory_order_release);
    return true;
}

void Window::Destroy() {
    if (m_handle.IsNull()) {
        return;
    }
    const WindowHandle handle = m_handle;
    m_handle = {};
    m_ownerQueue.store(&kNoOwner, std::memory_order_release);
    std::shared_ptr<MessageQueue> queue = WindowTable::Instance().Unregister(handle);
    if (queue) {
        // Freed here, outside the queue's lock.
        std::vector<Message> dropped;
        queue->RemoveFor(handle, &dropped);
    }
}

LRESULT Window::WindowProc(UINT, WPARAM, LPARAM) { return 0; }

bool Window::SendNotifyFromOtherThread(UINT message, WPARAM wParam, MessageParam lParam) noexcept {
    return win::SendNotifyMessage(m_handle, message, wParam, lParam);
}

bool Window::PostMessage(UINT message, WPARAM wParam, MessageParam lParam) {
    return win::PostMessage(m_handle, message, wParam, lParam);
}

LRESULT Window::SendMessage(UINT message, WPARAM wParam, MessageParam lParam) {
    if (!IsOwnThread()) {
        return 0;
    }
    return WindowProc(message, wParam, lParam.Get());
}

LRESULT DispatchToWindow(Window& window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window.WindowProc(message, wParam, lParam);
}

}  // namespace kelm::win
