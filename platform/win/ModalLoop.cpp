/*
 * Runs a nested loop until End sets m_ended. On a GTK thread it iterates GTK, whose source
 * dispatches the messages. Elsewhere it takes and dispatches messages itself.
 */
#include "platform/win/ModalLoop.h"

#include "platform/win/GtkBackend.h"
#include "platform/win/Messages.h"
#include "platform/win/UiThread.h"

namespace kelm::win {

int ModalLoop::Run() {
    // A second Run while one is already running returns -1 at once.
    if (m_running) {
        return -1;
    }
    m_running = true;
    m_ended = false;
    UiThread& thread = UiThread::Current();
    int result = -1;
    if (thread.gtk) {
        while (!m_ended && !thread.quitRequested) {
            IterateGtk(true);
        }
        if (m_ended) {
            result = m_result;
        }
    } else {
        Message msg;
        while (!m_ended) {
            if (!GetMessage(&msg)) {
                // The quit is queued again so that the enclosing loop also sees it and ends.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            DispatchMessage(&msg);
        }
        if (m_ended) {
            result = m_result;
        }
    }
    m_running = false;
    return result;
}

void ModalLoop::End(int result) {
    m_result = result;
    m_ended = true;
}

}  // namespace kelm::win
