#pragma once

#include <string>

#include "platform/gfx/Types.h"
#include "platform/win/MessageTypes.h"
#include "platform/win/WindowHandle.h"

namespace kelm::ui {

// A GTK entry over a window of ours, for typing a value: put into the
// window's GtkFixed at `rect` with the text selected and the focus. Enter or
// leaving it posts `doneMessage` to the window. Null off the GTK thread.
void* CreateGtkTextEditor(void* container, const gfx::Rect& rect, const std::string& text, win::WindowHandle owner,
                          win::UINT doneMessage);
std::string GtkTextEditorText(void* editor);
void DestroyGtkTextEditor(void* container, void* editor);

}  // namespace kelm::ui
