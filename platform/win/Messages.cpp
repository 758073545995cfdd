/*
 * Moves messages between threads and into window handlers. Posting copies the lent block and the
 * calling thread's tag into a Message that WindowTable queues for the window's thread. Sending
 * calls the handler directly when the target is registered to the calling thread's queue.
 * GetMessage waits on the thread's queue while it serves GTK or idle work. DispatchMessage routes
 * a taken message to its window unless the window is gone or the message is stale.
 */
#include "platform/win/Messages.h"

#include <algorithm>

#include "platform/win/GtkBackend.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/UiThread.h"
#include "platform/win/Window.h"
#include "platform/win/WindowTable.h"

namespace kelm::win {

// Declared here and defined in Window.cpp; it is how this file reaches a window's WindowProc.
LRESULT DispatchToWindow(Window& window, UINT message, WPARAM wParam, LPARAM lParam);

namespace {

// The message gets its own copy of a lent block, since its sender goes on
// without waiting; a refused message ends here, with `queued`.
bool Queue(WindowHandle hwnd, UINT message, WPARAM wParam, MessageParam lParam) noexcept {
    try {
        const MessageTag* tag = MessageTagScope::Current();
        // The tag is copied by value, so the borrowed scope tag may end before delivery. With no
        // scope, the empty tag has a null counter, and IsStale is then always false.
        Message queued{hwnd, message, wParam, MessageBlock(lParam), tag != nullptr ? *tag : MessageTag{}};
        return WindowTable::Instance().Post(std::move(queued));
    } catch (...) {  // memory for the copy, or the block's own copy, failed
        return false;
    }
}

}  // namespace

bool PostMessage(WindowHandle hwnd, UINT message, WPARAM wParam, MessageParam lParam) {
    return Queue(hwnd, message, wParam, lParam);
}

bool SendNotifyMessage(WindowHandle hwnd, UINT message, WPARAM wParam, MessageParam lParam) {
    // A window is found only when it is registered to the calling thread's queue. Any other
    // thread, or a thread with no queue, falls through to queueing.
    Window* window = WindowTable::Instance().FindOwnWindow(hwnd, MessageQueue::CurrentThreadQueueOrNull());
    if (window == nullptr) {
        return Queue(hwnd, message, wParam, lParam);
    }
    DispatchToWindow(*window, message, wParam, lParam.Get());
    return true;
}

LRESULT SendMessage(WindowHandle hwnd, UINT message, WPARAM wParam, MessageParam lParam) {
    Window* window = WindowTable::Instance().FindOwnWindow(hwnd, MessageQueue::CurrentThreadQueueOrNull());
    LRESULT result = 0;
    if (window != nullptr) {
        result = DispatchToWindow(*window, message, wParam, lParam.Get());
    }
    return result;
}

void PostQuitMessage(int exitCode) {
    // Pushed straight onto the calling thread's own queue rather than through WindowTable. The
    // null handle is what marks it as the thread's quit rather than a window's message.
    MessageQueue::ForCurrentThread()->Push(Message{{}, WM_QUIT, static_cast<WPARAM>(exitCode), {}, {}});
}

bool GetMessage(Message* msg) {
    MessageQueue& queue = *MessageQueue::ForCurrentThread();
    UiThread& thread = UiThread::Current();
    if (thread.gtk) {
        // GTK's events are served while waiting; our own source stands aside
        // so that the message comes here instead of being dispatched.
        ++thread.sourceSuspended;
        // Each pass first paints pending windows. GTK is iterated only when nothing was painted,
        // so a burst of invalidations is drawn before GTK is waited on.
        while (!queue.TryPop(msg)) {
            if (!thread.ServePaints()) {
                IterateGtk(true);
            }
        }
        --thread.sourceSuspended;
    } else {
        for (;;) {
            if (queue.TryPop(msg)) {
                break;
            }
            // After idle work, the queue is checked again, since a timer or paint handler may have
            // posted something.
            if (thread.ServeIdle()) {
                continue;
            }
            const std::optional<std::uint64_t> timerDelay = thread.NextTimerDelayMs();
            if (!timerDelay) {
                // With no headless timer pending, there is nothing else to wake for, so this
                // blocks until a message arrives.
                queue.WaitPop(msg);
                break;
            }
            // Short slices: a test clock may move the timers' time on meanwhile.
            queue.WaitForMessage(std::chrono::milliseconds(std::clamp<std::uint64_t>(*timerDelay, 1, 2)));
        }
    }
    // A WM_QUIT sent to a window is an ordinary message. Only the thread's own quit, with a null
    // handle, ends the loop.
    return msg->message != WM_QUIT || !msg->hwnd.IsNull();
}

bool PeekMessage(Message* msg) { return MessageQueue::ForCurrentThread()->TryPop(msg); }

LRESULT DispatchMessage(Message* msg) {
    LRESULT result = 0;
    // A dropped message still falls through to the reset below, so its block is ended either way.
    if (!msg->hwnd.IsNull() && !msg->tag.IsStale()) {
        Window* window = WindowTable::Instance().FindOwnWindow(msg->hwnd, MessageQueue::CurrentThreadQueueOrNull());
        if (window != nullptr) {
            result = DispatchToWindow(*window, msg->message, msg->wParam, msg->lParam.Get());
        }
    }
    // Ending the block and clearing the tag releases the copied lParam and the tag's shared
    // counter as soon as the message is handled.
    msg->lParam.Reset();
    msg->tag = {};
    return result;
}

bool DispatchFirstQueuedOf(const std::atomic<std::uint64_t>* live) {
    // A null counter returns false without touching any queue.
    MessageQueue* queue = live != nullptr ? MessageQueue::CurrentThreadQueueOrNull() : nullptr;
    Message msg;
    if (queue == nullptr || !queue->TryPopTagged(live, &msg)) {
        return false;
    }
    DispatchMessage(&msg);
    return true;
}

}  // namespace kelm::win
