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
// kEditorLeft and the entry (the editor's handle) as lParam. Null off the
// GTK thread.
void* CreateGtkTextEditor(void* container, const gfx::Rect& rect, const std::string& text, win::WindowHandle owner,
                          win::UINT doneMessage);
std::string GtkTextEditorText(void* editor);
void DestroyGtkTextEditor(void* container, void* editor);

}  // namespace kelm::ui
