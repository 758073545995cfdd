#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win/MessageParam.h"
#include "platform/win/MessageTag.h"
#include "platform/win/MessageTypes.h"
#include "platform/win/WindowHandle.h"

namespace kelm::win {

// A retrieved message; the null handle for a message of the thread (quit).
struct Message {
    WindowHandle hwnd;
    UINT message = WM_NULL;
    WPARAM wParam = 0;
    MessageBlock lParam;
    MessageTag tag;  // the sending thread's tag, copied when the message was queued
};

// Queues the message, with its own copy of a lent block, for the window's
// thread, from any thread; FIFO with every other message queued there. It
// carries the sending thread's tag (see MessageTagScope). False when the
// window does not exist or memory for the copy runs out.
bool PostMessage(WindowHandle hwnd, UINT message, WPARAM wParam, MessageParam lParam);

// On the window's own thread the handler runs before this returns, reading a
// lent block in place; from any other thread the message is queued as by
// PostMessage and the sender never waits. False when the window does not
// exist (or the queued copy cannot be made).
bool SendNotifyMessage(WindowHandle hwnd, UINT message, WPARAM wParam, MessageParam lParam);

// Runs the handler and returns its result; only on the window's own thread.
// From another thread, or for a window that does not exist, nothing runs and
// the result is 0.
LRESULT SendMessage(WindowHandle hwnd, UINT message, WPARAM wParam, MessageParam lParam);

// Queues WM_QUIT with the exit code for the calling thread's loop.
void PostQuitMessage(int exitCode);

// Takes the next message of the calling thread's queue, waiting for one.
// False for WM_QUIT (the message then holds the exit code as wParam).
bool GetMessage(Message* msg);
// Takes the next message if one is queued.
bool PeekMessage(Message* msg);
// Hands the message to its window's handler and then ends its block. A
// message for a window that is gone, or of a stale generation, is dropped.
LRESULT DispatchMessage(Message* msg);

// Dispatches now, ahead of the rest of the calling thread's queue, the first
// message queued with a tag of that live counter: one sender's (dropped if
// stale). False when none is queued. A sender about to send on its own
// thread, where the message is handled at once, takes what it queued from
// other threads first, one at a time: a handler may change what the rest
// should be.
bool DispatchFirstQueuedOf(const std::atomic<std::uint64_t>* live);

}  // namespace kelm::win
