#pragma once

#include "platform/win/MessageParam.h"
#include "platform/win/MessageTypes.h"
#include "platform/win/WindowHandle.h"

namespace kelm::win {

// A retrieved message; the null handle for a message of the thread (quit).
struct Message {
    WindowHandle hwnd;
    UINT message = WM_NULL;
    WPARAM wParam = 0;
    MessageParam lParam;
    MessageTag tag;  // the sender's tag, copied when the message was queued
};

// Queues the message for the window's thread, from any thread; FIFO with
// every other message queued there. False (and the block freed) when the
// window does not exist.
bool PostMessage(WindowHandle hwnd, UINT message, WPARAM wParam, MessageParam&& lParam);

// On the window's own thread the handler runs before this returns; from any
// other thread the message is queued as by PostMessage and the sender never
// waits. False (and the block freed) when the window does not exist.
bool SendNotifyMessage(WindowHandle hwnd, UINT message, WPARAM wParam, MessageParam&& lParam);

// Runs the handler and returns its result; only on the window's own thread.
// From another thread, or for a window that does not exist, nothing runs and
// the result is 0.
LRESULT SendMessage(WindowHandle hwnd, UINT message, WPARAM wParam, MessageParam&& lParam);

// Queues WM_QUIT with the exit code for the calling thread's loop.
void PostQuitMessage(int exitCode);

// Takes the next message of the calling thread's queue, waiting for one.
// False for WM_QUIT (the message then holds the exit code as wParam).
bool GetMessage(Message* msg);
// Takes the next message if one is queued.
bool PeekMessage(Message* msg);
// Hands the message to its window's handler and then frees its block. A
// message for a window that is gone, or of a stale generation, is dropped.
LRESULT DispatchMessage(Message* msg);

}  // namespace kelm::win
