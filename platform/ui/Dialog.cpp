/*
 * Runs a dialog described by a template. Creation converts control positions from dialog units to
 * pixels, makes a top-level or child window, attaches subclassed windows for custom controls, and
 * then calls OnInitDialog. Built-in controls are not windows but records in m_controls, painted by
 * OnPaint and hit-tested by ButtonAt. Keyboard focus is a FocusStop (dialog handle plus control
 * id) kept only on the root dialog; child page dialogs register with their parent dialog so that
 * tab order and default-button drawing span the tree. DoModal runs a message loop that EndDialog
 * stops, handing the dialog to a modal driver through a posted message when one is installed.
 */
#include "platform/ui/Dialog.h"

#include <algorithm>

#include "platform/ui/ControlPainter.h"
#include "platform/ui/DialogKeys.h"
#include "platform/ui/GtkDialogSupport.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/WindowClass.h"
#include "platform/win/Backend.h"

namespace kelm::ui {

namespace {

// Posted to a modal dialog once it is up: hands it to the modal driver.
constexpr win::UINT kMsgRunModalDriver = 0x8000 + 0x0D1A;

// Half-open: a rectangle at X 10 with Width 5 contains x from 10 to 14.
bool Contains(const gfx::Rect& rect, int x, int y) {
    return x >= rect.X && y >= rect.Y && x < rect.X + rect.Width && y < rect.Y + rect.Height;
}

}  // namespace

Dialog::Dialog(const DialogTemplate* dialogTemplate) : m_template(dialogTemplate) {}

Dialog::~Dialog() { Destroy(); }

// Uses the same conversion as window creation, but without that path's minimum of one pixel.
TextSize Dialog::PixelSizeOf(const DialogTemplate& dialogTemplate) {
    const DialogBaseUnits units = DialogBaseUnits::ForFont(dialogTemplate.font);
    return {units.ToPixelsX(dialogTemplate.cx), units.ToPixelsY(dialogTemplate.cy)};
}

int Dialog::DoModal(win::Window* parent) {
    // Fails with no template, or while this object already has a window.
    if (m_template == nullptr || !GetHandle().IsNull()) {
        return -1;
    }
    const ModalDriver* driver = GetModalDriver();
    // With no driver and no GTK thread to show the window, nobody could answer the dialog, so it
    // is cancelled before any window exists.
    if (driver == nullptr && !win::IsGtkThread()) {
        return IDCANCEL;  // nobody to answer it
    }
    if (!CreateDialogWindow(parent, {}, true)) {
        return -1;
    }
    if (driver != nullptr) {
        // Posted rather than called, so the driver runs from inside the loop that starts below.
        PostMessage(kMsgRunModalDriver, 0, 0);
    }
    int result = m_loop.Run();
    // A result given to EndDialog takes priority over the value the loop returns.
    if (m_ended) {
        result = m_result;
    }
    // Destroying the window clears the handle, so the same object can run DoModal again.
    Destroy();
    return result;
}

bool Dialog::CreateModeless(win::Window* parent, gfx::Point origin) {
    if (m_template == nullptr || !GetHandle().IsNull()) {
        return false;
    }
    return CreateDialogWindow(parent, origin, false);
}

bool Dialog::CreateDialogWindow(win::Window* parent, gfx::Point origin, bool modal) {
    // Every custom control's window class must be registered before anything is created.
    for (const ControlTemplate& control : m_template->controls) {
        if (control.kind == ControlKind::Custom && !IsWindowClassRegistered(control.className)) {
            return false;
        }
    }
    m_units = DialogBaseUnits::ForFont(m_template->font);
    // Reset on each creation, so a reused object keeps no end state or press from an earlier run.
    m_ended = false;
    m_result = 0;
    m_pressed = -1;
    LayOutControls();
    const int width = std::max(1, m_units.ToPixelsX(m_template->cx));
    const int height = std::max(1, m_units.ToPixelsY(m_template->cy));
    const bool child = (m_template->style & kDialogChild) != 0;
    // A modal dialog is always shown, whatever its style says.
    const bool visible = modal || (m_template->style & kDialogVisible) != 0;
    bool created = false;
    if (child || (!visible && parent != nullptr && parent->IsVisual())) {
        // A page lives inside its frame; a hidden pop-up with an owner is kept
        // inside the owner too, so that it never flashes up as a window of its own.
        created = parent != nullptr && CreateChild(win::WindowParent::OfWindow(parent),
                                                   {origin.X, origin.Y, width, height});
    } else {
        created = CreateTopLevel(width, height, m_template->caption);
        if (created) {
            // Top-level placement uses m_origin from SetOrigin, not the origin argument.
            PrepareGtkTopLevel(*this, parent, modal, (m_template->style & kDialogCaption) != 0);
            PlaceGtkTopLevel(*this, parent, m_origin);
        }
    }
    if (!created) {
        return false;
    }
    if (child) {
        // Only a child page registers with a parent Dialog; that list feeds tab order and the
        // repainting of push buttons.
        if (auto* parentDialog = dynamic_cast<Dialog*>(parent); parentDialog != nullptr) {
            parentDialog->m_childDialogs.push_back(GetHandle());
        }
    }
    if (!visible) {
        Show(false);
    }
    // Custom controls with an entry from SubclassDlgItem get their window created at the laid-out
    // rectangle; those without one keep a null window and are neither drawn nor tab stops.
    for (DialogControl& control : m_controls) {
        if (control.kind != ControlKind::Custom) {
            continue;
        }
        auto found = std::find_if(m_subclassed.begin(), m_subclassed.end(),
                                  [&](const auto& entry) { return entry.first == control.id; });
        if (found == m_subclassed.end()) {
            continue;
        }
        control.window = found->second;
        if (!control.window->CreateChild(win::WindowParent::OfWindow(this), control.rect)) {
            control.window = nullptr;
            // If one control's window cannot be made, the whole dialog is destroyed and creation
            // fails.
            Destroy();
            return false;
        }
        control.window->Show(control.visible);
    }
    if (!OnInitDialog()) {
        Destroy();
        return false;
    }
    // Only the root sets a first focus, and only if OnInitDialog has not already chosen a valid
    // one.
    if (GetRootDialog() == this && visible && GetFocusStop().IsNull()) {
        // As a dialog manager does: the first tab stop has the focus.
        if (const std::vector<FocusStop> stops = FocusStops(); !stops.empty()) {
            SetFocusStop(stops.front());
        }
    }
    Invalidate();
    // A handler may have destroyed the window meanwhile, so success is judged by the handle.
    return !GetHandle().IsNull();
}

void Dialog::LayOutControls() {
    // Rebuilt from the template on each creation, so text, check and progress changes made to an
    // earlier window are not kept.
    m_controls.clear();
    for (const ControlTemplate& source : m_template->controls) {
        DialogControl control;
        control.kind = source.kind;
        control.id = source.id;
        control.text = source.text;
        control.rect = m_units.ToPixels(source.x, source.y, source.cx, source.cy);
        control.className = source.className;
        control.style = source.style;
        control.enabled = (source.style & kControlDisabled) == 0;
        control.visible = (source.style & kControlHidden) == 0;
        m_controls.push_back(std::move(control));
    }
}

void Dialog::EndDialog(int result) {
    // Closing leaves the focused control: a value still being typed there is
    // committed, as when the user clicks elsewhere.
    if (GetRootDialog() == this && WindowOfStop(m_focus) != nullptr) {
        const FocusStop focus = m_focus;
        // m_focus is cleared first, so the repaint and anything the control does on losing focus
        // already see no focused stop.
        m_focus = {};
        ShowStopFocus(focus, false);
    }
    m_result = result;
    m_ended = true;
    // A running modal loop is stopped; a modeless dialog is only hidden and keeps its window.
    if (m_loop.IsRunning()) {
        m_loop.End(result);
    } else if (IsVisual()) {
        Show(false);
    }
}

DialogControl* Dialog::FindControl(int id) {
    // With duplicate ids, the first control in template order wins.
    auto found = std::find_if(m_controls.begin(), m_controls.end(), [id](const DialogControl& c) { return c.id == id; });
    return found != m_controls.end() ? &*found : nullptr;
}

const DialogControl* Dialog::FindControl(int id) const { return const_cast<Dialog*>(this)->FindControl(id); }

int Dialog::ButtonAt(int x, int y) const {
    // Later controls lie over earlier ones.
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        if (it->IsButton() && it->enabled && it->visible && Contains(it->rect, x, y)) {
            return it->id;
        }
    }
    return -1;
}

bool Dialog::IsDlgButtonChecked(int id) const {
    const DialogControl* control = FindControl(id);
    return control != nullptr && control->checked;
}

void Dialog::CheckDlgButton(int id, bool checked) {
    // A repaint is requested only when the state really changes.
    if (DialogControl* control = FindControl(id); control != nullptr && control->checked != checked) {
        control->checked = checked;
        InvalidateControl(id);
    }
}

std::string Dialog::GetDlgItemText(int id) const {
    const DialogControl* control = FindControl(id);
    return control != nullptr ? control->text : std::string();
}

void Dialog::SetDlgItemText(int id, const std::string& text) {
    if (DialogControl* control = FindControl(id); control != nullptr) {
        control->text = text;
        InvalidateControl(id);
    }
}

void Dialog::EnableDlgItem(int id, bool enabled) {
    if (DialogControl* control = FindControl(id); control != nullptr) {
        control->enabled = enabled;
        InvalidateControl(id);
    }
}

// The range is stored as given, possibly inverted; the position is clamped between the smaller and
// larger end, so low 100, high 0 and position 150 keep 100.
void Dialog::SetProgressRange(int id, int low, int high) {
    if (DialogControl* control = FindControl(id); control != nullptr) {
        control->rangeLow = low;
        control->rangeHigh = high;
        control->position = std::clamp(control->position, std::min(low, high), std::max(low, high));
        InvalidateControl(id);
    }
}

void Dialog::SetProgressPos(int id, int position) {
    if (DialogControl* control = FindControl(id); control != nullptr) {
        control->position = std::clamp(position, std::min(control->rangeLow, control->rangeHigh),
                                       std::max(control->rangeLow, control->rangeHigh));
        InvalidateControl(id);
    }
}

bool Dialog::ClickButton(int id) {
    DialogControl* control = FindControl(id);
    if (control == nullptr || !control->IsButton() || !control->enabled || !control->visible) {
        return false;
    }
    // The check box toggles before OnCommand, so the handler reads its new state.
    if (control->kind == ControlKind::AutoCheckBox) {
        control->checked = !control->checked;
        InvalidateControl(id);
    }
    OnCommand(id);
    return true;
}

void Dialog::SubclassDlgItem(int id, win::Window* window) {
    // Any earlier window for this id is dropped, and a null window just removes it; the list is
    // read only when the dialog window is created.
    std::erase_if(m_subclassed, [id](const auto& entry) { return entry.first == id; });
    if (window != nullptr) {
        m_subclassed.emplace_back(id, window);
    }
}

void Dialog::SetOrigin(gfx::Point origin) { m_origin = origin; }

Dialog* Dialog::DialogOf(win::WindowHandle handle) {
    return handle.IsNull() ? nullptr : dynamic_cast<Dialog*>(win::Window::FromHandle(handle));
}

Dialog* Dialog::GetRootDialog() {
    Dialog* dialog = this;
    // Climbs only through child-style dialogs whose parent is itself a Dialog, and stops at the
    // first one that is not.
    while (dialog->m_template != nullptr && (dialog->m_template->style & kDialogChild) != 0) {
        auto* parent = dynamic_cast<Dialog*>(dialog->GetParent());
        if (parent == nullptr) {
            break;
        }
        dialog = parent;
    }
    return dialog;
}

void Dialog::CollectFocusStops(std::vector<FocusStop>* stops) {
    // Tab order is this dialog's controls in template order, then each shown child page, depth
    // first.
    AppendOwnFocusStops(stops);
    AppendChildFocusStops(stops);
}

void Dialog::AppendOwnFocusStops(std::vector<FocusStop>* stops) const {
    for (const DialogControl& control : m_controls) {
        // A custom control is a tab stop only if it has a window and the tab-stop style bit; a
        // built-in one only if IsButton accepts it.
        const bool tabStop = control.kind == ControlKind::Custom
                                 ? control.window != nullptr && (control.style & kControlTabStop) != 0
                                 : control.IsButton();
        if (tabStop && control.enabled && control.visible) {
            stops->push_back({GetHandle(), control.id});
        }
    }
}

void Dialog::AppendChildFocusStops(std::vector<FocusStop>* stops) {
    // Pages whose windows are gone are dropped; the loop runs over a copy, so changes to the list
    // during collection do not disturb it.
    std::erase_if(m_childDialogs, [](win::WindowHandle handle) { return DialogOf(handle) == nullptr; });
    const std::vector<win::WindowHandle> children = m_childDialogs;
    for (const win::WindowHandle handle : children) {
        if (Dialog* child = DialogOf(handle); child != nullptr && child->IsShown()) {
            child->CollectFocusStops(stops);
        }
    }
}

std::vector<FocusStop> Dialog::FocusStops() {
    Dialog* root = GetRootDialog();
    std::vector<FocusStop> stops;
    // A dialog tree without a window has no stops.
    if (!root->GetHandle().IsNull()) {
        root->CollectFocusStops(&stops);
    }
    return stops;
}

FocusStop Dialog::GetFocusStop() {
    Dialog* root = GetRootDialog();
    const std::vector<FocusStop> stops = FocusStops();
    // A stored focus that is no longer a stop (disabled, hidden or destroyed) reads as none.
    return std::find(stops.begin(), stops.end(), root->m_focus) != stops.end() ? root->m_focus : FocusStop{};
}

bool Dialog::SetFocusStop(const FocusStop& stop) {
    Dialog* root = GetRootDialog();
    // Only the root holds m_focus, so the call is forwarded there.
    if (root != this) {
        return root->SetFocusStop(stop);
    }
    const std::vector<FocusStop> stops = FocusStops();
    // Only a current stop can take the focus; anything else returns false and changes nothing.
    if (std::find(stops.begin(), stops.end(), stop) == stops.end()) {
        return false;
    }
    const FocusStop old = m_focus;
    m_focus = stop;
    if (old != stop) {
        ShowStopFocus(old, false);
    }
    // Leaving the old stop may have moved the focus on (a control's own doing).
    if (m_focus == stop) {
        ShowStopFocus(stop, true);
    }
    return m_focus == stop;
}

int Dialog::GetFocusedControl() {
    const FocusStop focus = GetFocusStop();
    // Returns -1 when the focus is on another dialog in the tree, or nowhere.
    return focus.dialog == GetHandle() && !focus.IsNull() ? focus.id : -1;
}

bool Dialog::IsFocusedStop(int id) {
    // Compares the stored focus directly, without the stop-list check that GetFocusStop makes.
    return !GetHandle().IsNull() && GetRootDialog()->m_focus == FocusStop{GetHandle(), id};
}

gfx::Rect Dialog::FocusStopRect(int id) const {
    const DialogControl* control = FindControl(id);
    return control != nullptr ? control->rect : gfx::Rect{};
}

win::Window* Dialog::WindowOfStop(const FocusStop& stop) {
    Dialog* dialog = DialogOf(stop.dialog);
    const DialogControl* control = dialog != nullptr ? dialog->FindControl(stop.id) : nullptr;
    // Only custom controls have windows; a built-in control gives null.
    return control != nullptr && control->kind == ControlKind::Custom ? control->window : nullptr;
}

void Dialog::ShowStopFocus(const FocusStop& stop, bool focused) {
    Dialog* dialog = DialogOf(stop.dialog);
    if (dialog == nullptr) {
        return;
    }
    // A control with a window is told of the change and, when gaining focus, takes the keyboard
    // focus itself; a built-in control's rectangle is repainted and the dialog window takes the
    // keyboard focus.
    if (win::Window* window = WindowOfStop(stop); window != nullptr) {
        window->SendMessage(WM_SHOWFOCUS, focused ? 1 : 0, 0);
        if (focused) {
            window->SetFocus();
        }
    } else if (dialog->IsVisual()) {
        dialog->InvalidateRect(dialog->FocusStopRect(stop.id));
        if (focused) {
            dialog->SetFocus();
        }
    }
    // A focused push button is the one Return presses, so it looks like the
    // default button meanwhile, and the default button does not.
    Dialog* root = GetRootDialog();
    std::vector<Dialog*> tree{root};
    // Only the root and its direct child pages are repainted here.
    for (const win::WindowHandle handle : root->m_childDialogs) {
        if (Dialog* child = DialogOf(handle); child != nullptr) {
            tree.push_back(child);
        }
    }
    for (Dialog* member : tree) {
        for (const DialogControl& control : member->m_controls) {
            if (control.IsPushButton()) {
                member->InvalidateControl(control.id);
            }
        }
    }
}

bool Dialog::PressKey(int key, unsigned modifiers) {
    Dialog* root = GetRootDialog();
    if (root != this) {
        // Keys are always handled by the root, which owns the focus.
        return root->PressKey(key, modifiers);
    }
    if (GetHandle().IsNull()) {
        return false;
    }
    const std::vector<FocusStop> stops = FocusStops();
    const auto at = std::find(stops.begin(), stops.end(), m_focus);
    // A stored focus that is no longer a stop is treated as none.
    const FocusStop focus = at != stops.end() ? *at : FocusStop{};
    if (win::Window* window = WindowOfStop(focus); window != nullptr) {
        const win::WindowHandle handle = window->GetHandle();
        // A custom control that asks for the key through WM_GETDLGCODE gets it, and then the
        // dialog does nothing more with it.
        if ((window->SendMessage(WM_GETDLGCODE, static_cast<win::WPARAM>(key), modifiers) & DLGC_WANTMESSAGE) != 0) {
            // The query may have destroyed the window, so it receives the key only if its handle
            // still maps to it; the key counts as used either way.
            if (win::Window::FromHandle(handle) == window) {
                window->SendMessage(WM_KEYDOWN, static_cast<win::WPARAM>(key), modifiers);
            }
            return true;
        }
    }
    // A subclass may take the key before the standard navigation below.
    if (OnDialogKey(focus, key, modifiers)) {
        return true;
    }
    // Shift still counts as plain; Ctrl or Alt does not.
    const bool plain = (modifiers & (kKeyControl | kKeyAlt)) == 0;
    switch (key) {
        case VK_TAB: {
            if (!plain || stops.empty()) {
                return false;
            }
            const bool back = (modifiers & kKeyShift) != 0;
            const auto count = static_cast<std::ptrdiff_t>(stops.size());
            std::ptrdiff_t index = at != stops.end() ? at - stops.begin() : (back ? 0 : -1);
            // The index wraps both ways: with 3 stops and none focused, forward goes from -1 to 0,
            // backward from 0 to ((-1 % 3) + 3) % 3 = 2, and forward from 2 goes back to 0.
            index = ((index + (back ? -1 : 1)) % count + count) % count;
            return SetFocusStop(stops[static_cast<std::size_t>(index)]);
        }
        case VK_RETURN:
            return PressDefaultButton(focus);
        case VK_ESCAPE:
            // Escape clicks a Cancel push button if there is one, which fails when it is disabled
            // or hidden; without one it calls OnCancel.
            if (const DialogControl* cancel = FindControl(IDCANCEL); cancel != nullptr && cancel->IsPushButton()) {
                return ClickButton(IDCANCEL);
            }
            OnCancel();
            return true;
        case VK_SPACE: {
            Dialog* owner = DialogOf(focus.dialog);
            const DialogControl* control = owner != nullptr ? owner->FindControl(focus.id) : nullptr;
            // Space clicks the focused button only when Ctrl and Alt are up.
            return plain && control != nullptr && control->IsButton() && owner->ClickButton(focus.id);
        }
        default:
            return false;
    }
}

bool Dialog::PressDefaultButton(const FocusStop& focus) {
    Dialog* owner = DialogOf(focus.dialog);
    if (owner != nullptr) {
        // A focused push button is the one Return presses.
        if (const DialogControl* control = owner->FindControl(focus.id); control != nullptr && control->IsPushButton()) {
            return owner->ClickButton(focus.id);
        }
    }
    // Otherwise the first enabled, visible DefPushButton is clicked, looked for first in the
    // focused control's dialog and then in this root; with no such button, Return is not used.
    for (Dialog* dialog : {owner, this}) {
        if (dialog == nullptr) {
            continue;
        }
        for (const DialogControl& control : dialog->m_controls) {
            if (control.kind == ControlKind::DefPushButton && control.enabled && control.visible) {
                return dialog->ClickButton(control.id);
            }
        }
    }
    return false;
}

void Dialog::OnCommand(int id) {
    // Ids other than IDOK and IDCANCEL are ignored here.
    if (id == IDOK) {
        OnOK();
    } else if (id == IDCANCEL) {
        OnCancel();
    }
}

void Dialog::InvalidateControl(int id) {
    // Only the control's rectangle is repainted, and only when the dialog has a visible window.
    if (const DialogControl* control = FindControl(id); control != nullptr && IsVisual()) {
        InvalidateRect(control->rect);
    }
}

win::LRESULT Dialog::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case kMsgRunModalDriver:
            // Runs only while this dialog's loop is running and has not been ended.
            if (const ModalDriver* driver = GetModalDriver(); driver != nullptr && m_loop.IsRunning() && !m_ended) {
                // The driver may install another one for nested dialogs: call a copy.
                const ModalDriver run = *driver;
                run(*this);
                // A driver that returns without ending the dialog leaves it cancelled, so DoModal
                // never waits with nobody to answer.
                if (!m_ended) {
                    EndDialog(IDCANCEL);
                }
            }
            return 0;
        case win::WM_CLOSE:
            OnCancel();
            return 1;  // the dialog decides when its window goes
        case win::WM_DESTROY:
            OnDestroyDialog();
            // Control windows go away with the dialog, so their pointers and the focus are
            // cleared.
            for (DialogControl& control : m_controls) {
                control.window = nullptr;
            }
            m_focus = {};
            return 0;
        case WM_KEYDOWN:
            // lParam carries the modifier flags.
            PressKey(static_cast<int>(wParam), static_cast<unsigned>(lParam));
            return 0;
        case WM_CHILDFOCUS:
            for (const DialogControl& control : m_controls) {
                // A custom control's window that gained focus on its own (lParam holds its
                // pointer) moves the focus stop to it, unless it already has it.
                if (control.window != nullptr && control.window == reinterpret_cast<win::Window*>(lParam)) {
                    if (GetRootDialog()->m_focus != FocusStop{GetHandle(), control.id}) {
                        SetFocusStop({GetHandle(), control.id});
                    }
                    break;
                }
            }
            return 0;
        case win::WM_LBUTTONDOWN: {
            // Coordinates are read signed, so points left of or above the client area stay
            // negative.
            const int id = ButtonAt(win::LowWordSigned(lParam), win::HighWordSigned(lParam));
            if (id >= 0) {
                // A pressed button takes the focus, as it does from the keyboard.
                if (!IsFocusedStop(id)) {
                    SetFocusStop({GetHandle(), id});
                }
                m_pressed = id;
                m_pressedInside = true;
                // The capture sends the moves and the release here even when the pointer leaves
                // the button; m_pressedInside decides whether it looks pressed.
                SetCapture();
                InvalidateControl(id);
            }
            return 0;
        }
        case win::WM_MOUSEMOVE:
            if (m_pressed >= 0) {
                const DialogControl* control = FindControl(m_pressed);
                const bool inside = control != nullptr &&
                                    Contains(control->rect, win::LowWordSigned(lParam), win::HighWordSigned(lParam));
                // A repaint happens only when the pointer crosses the button's edge.
                if (inside != m_pressedInside) {
                    m_pressedInside = inside;
                    InvalidateControl(m_pressed);
                }
            }
            return 0;
        case win::WM_LBUTTONUP:
            if (m_pressed >= 0) {
                const int id = m_pressed;
                const DialogControl* control = FindControl(id);
                const bool inside = control != nullptr &&
                                    Contains(control->rect, win::LowWordSigned(lParam), win::HighWordSigned(lParam));
                // The press is cleared before the capture is released, so a capture-change notice
                // during the release finds nothing to cancel.
                m_pressed = -1;
                if (GetCapture() == GetHandle()) {
                    ReleaseCapture();
                }
                InvalidateControl(id);
                // A click counts only when released over the button; dragging off cancels it.
                if (inside) {
                    ClickButton(id);
                }
            }
            return 0;
        case win::WM_CAPTURECHANGED:
            // Losing the capture elsewhere cancels the press without a click.
            if (m_pressed >= 0) {
                InvalidateControl(m_pressed);
                m_pressed = -1;
            }
            return 0;
        default:
            return Window::WindowProc(message, wParam, lParam);
    }
}

void Dialog::OnPaint(gfx::Graphics& graphics, const gfx::Rect& invalid) {
    ControlPainter painter(graphics, invalid);
    // The invalid area is filled with the face colour first, so a dialog without a template shows
    // only its background.
    painter.Fill(invalid, colors::kFace);
    if (m_template == nullptr) {
        return;
    }
    const Font& font = m_template->font;
    // While a push button has the focus, it is the default one.
    const FocusStop focus = GetRootDialog()->m_focus;
    const Dialog* focusDialog = DialogOf(focus.dialog);
    const DialogControl* focusControl = focusDialog != nullptr ? focusDialog->FindControl(focus.id) : nullptr;
    const bool pushButtonFocused = focusControl != nullptr && focusControl->IsPushButton();
    for (const DialogControl& control : m_controls) {
        if (!control.visible) {
            continue;
        }
        const bool pressed = control.id == m_pressed && m_pressedInside;
        const bool focused = focusDialog == this && focus.id == control.id;
        switch (control.kind) {
            case ControlKind::PushButton:
            case ControlKind::DefPushButton:
                // While any push button in the tree has the focus, only the focused one looks like
                // the default; otherwise the DefPushButton does.
                painter.PushButton(control.rect, control.text, font,
                                   pushButtonFocused ? focused : control.kind == ControlKind::DefPushButton, pressed,
                                   control.enabled, focused);
                break;
            case ControlKind::AutoCheckBox:
                painter.CheckBox(control.rect, control.text, font, control.checked, pressed, control.enabled, focused);
                break;
            case ControlKind::Static:
                // Static text wraps at word breaks and is centred only with kStaticCenter.
                painter.Text(control.rect, control.text, font, control.enabled ? colors::kText : colors::kGrayText,
                             ((control.style & kStaticCenter) != 0 ? kTextCenter : kTextLeft) | kTextWordBreak);
                break;
            case ControlKind::GroupBox:
                painter.GroupBox(control.rect, control.text, font);
                break;
            case ControlKind::ProgressBar:
                painter.ProgressBar(control.rect, control.rangeLow, control.rangeHigh, control.position);
                break;
            case ControlKind::Custom:
                break;  // a window of its own
        }
    }
}

}  // namespace kelm::ui
