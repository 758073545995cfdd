#pragma once

#include <string>

#include "platform/gfx/Types.h"
#include "platform/win/MessageTypes.h"
#include "platform/win/WindowHandle.h"

namespace kelm::ui {

// How a typing ended: wParam of the done message.
constexpr win::WPARAM kEditorLeft = 1;   // the entry lost the focus
constexpr win::WPARAM kEditorEnter = 2;  // Enter was pressed in it

// A GTK entry over a window of ours, for typing a value: put into the
// window's GtkFixed at `rect` with the text selected and the focus. Enter or
// leaving it posts `doneMessage` to the window, with kEditorEnter or
// kEditorLeft and `serial` as lParam. The owner numbers its editors so that a
// message from one already closed is told apart: a new entry often gets the
// freed one's address. Null off the GTK thread.
void* CreateGtkTextEditor(void* container, const gfx::Rect& rect, const std::string& text, win::WindowHandle owner,
                          win::UINT doneMessage, win::LPARAM serial);
std::string GtkTextEditorText(void* editor);
void DestroyGtkTextEditor(void* container, void* editor);

}  // namespace kelm::ui
