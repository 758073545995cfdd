#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/DialogTemplate.h"
#include "platform/win/ModalLoop.h"
#include "platform/win/Window.h"

namespace kelm::ui {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// A control of a created dialog: what its template said, laid out in pixels,
// and its state. Drawn by the dialog; a custom control is a child window.
struct DialogControl {
    ControlKind kind = ControlKind::Static;
    int id = -1;
    std::string text;
    gfx::Rect rect;  // the dialog's client pixels
    std::string className;
    unsigned style = 0;
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    int rangeLow = 0;
    int rangeHigh = 100;
    int position = 0;
    win::Window* window = nullptr;  // a custom control's window

    bool IsButton() const {
        return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton ||
               kind == ControlKind::AutoCheckBox;
    }
    bool IsPushButton() const { return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton; }
};

// A place the keyboard focus can be: a control of a dialog (one it draws, a
// custom control's window, or a part of its own such as a frame's tabs),
// named by the dialog's window and the control's id.
struct FocusStop {
    win::WindowHandle dialog;
    int id = -1;

    bool IsNull() const { return dialog.IsNull(); }
    friend bool operator==(const FocusStop&, const FocusStop&) = default;
};

// A dialog built from a template: a window of ours (a GtkWindow on the GTK
// thread, memory only elsewhere) that lays its controls out in dialog units,
// draws them, and turns clicks on buttons into commands. The same object is
// the model tests drive headless: its controls' state, hit testing and
// clicks do not depend on the backend.
//
// The keyboard works as a dialog manager's: Tab and Shift+Tab move the focus
// through the tab stops in template order (the child dialogs' controls
// among them, as a property frame's pages), Return presses the focused push
// button or else the default one, Escape the cancel button or else closes,
// Space presses the focused button or toggles the focused check box. The
// focused control carries a focus mark. A focused custom control first gets
// the keys it asks for (WM_GETDLGCODE), as a list takes the arrow keys.
class Dialog : public win::Window {
public:
    // The template must outlive the dialog; a null one makes a dialog that
    // cannot be created.
    explicit Dialog(const DialogTemplate* dialogTemplate);
    ~Dialog() override;

    // Creates the dialog and runs it modally over `parent` (which may be
    // null) until EndDialog; returns EndDialog's result, -1 when the dialog
    // cannot be created. See ModalDriver.h for how it runs without a display.
    int DoModal(win::Window* parent = nullptr);
    // Creates the dialog modelessly: a child template inside `parent` at
    // `origin` (the parent's client pixels), any other as a window of its own,
    // shown when the template is visible. False when it cannot be created.
    bool CreateModeless(win::Window* parent, gfx::Point origin = {});
    // Ends a modal run with the result; hides a modeless dialog.
    void EndDialog(int result);
    bool IsModalRunning() const { return m_loop.IsRunning(); }
    // Whether EndDialog was called since the dialog was created.
    bool IsEnded() const { return m_ended; }

    const DialogTemplate* GetTemplate() const { return m_template; }
    DialogBaseUnits GetBaseUnits() const { return m_units; }
    // The client size a template needs, in pixels.
    static TextSize PixelSizeOf(const DialogTemplate& dialogTemplate);

    // Controls exist from creation on; by id, null when there is none.
    DialogControl* FindControl(int id);
    const DialogControl* FindControl(int id) const;
    const std::vector<DialogControl>& Controls() const { return m_controls; }
    // The enabled, visible button under a client point, or -1.
    int ButtonAt(int x, int y) const;

    bool IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, bool checked);
    std::string GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const std::string& text);
    void EnableDlgItem(int id, bool enabled);
    void SetProgressRange(int id, int low, int high);
    void SetProgressPos(int id, int position);

    // What a user's click on the button does: an auto check box toggles, then
    // the command runs. False for no enabled, visible button of that id.
    bool ClickButton(int id);

    // Makes `window` the custom control `id`: created as a child over the
    // control's rectangle when the dialog is created. Call before creation.
    void SubclassDlgItem(int id, win::Window* window);

    // Where a modal dialog goes: its top-left at this point of its owner's
    // client area (of the screen without an owner), where the platform lets
    // a window place itself. Call before DoModal; unset, the dialog opens
    // centred on its owner's window (on the screen without an owner).
    void SetOrigin(gfx::Point origin);
    const std::optional<gfx::Point>& GetOrigin() const { return m_origin; }

    // The keyboard. A child dialog (a page) shares the focus of the dialog
    // it lies in: these act on that top dialog's focus.
    // What the dialog manager does with a key pressed in the dialog's window
    // (VK_* and kKey* modifiers); true when it acted on it.
    bool PressKey(int key, unsigned modifiers = 0);
    // The tab stops in focus order, and the one with the focus (null for none).
    std::vector<FocusStop> FocusStops();
    FocusStop GetFocusStop();
    // Moves the focus; false for a stop that is not one now.
    bool SetFocusStop(const FocusStop& stop);
    // Gives the focus to this dialog's control `id`; and which of this
    // dialog's controls has it, -1 for none.
    bool FocusControl(int id) { return SetFocusStop({GetHandle(), id}); }
    int GetFocusedControl();
    // The dialog whose focus this one shares: itself, unless it is a child
    // dialog inside another.
    Dialog* GetRootDialog();

protected:
    // After the controls exist, before the dialog is shown.
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // A button was clicked: IDOK and IDCANCEL go to OnOK and OnCancel.
    virtual void OnCommand(int id);
    // Called when a modeless dialog's window is about to go.
    virtual void OnDestroyDialog() {}

    // The dialog's tab stops in order: its enabled, visible buttons, check
    // boxes and custom controls marked kControlTabStop, in template order,
    // then those of its visible child dialogs.
    virtual void CollectFocusStops(std::vector<FocusStop>* stops);
    void AppendOwnFocusStops(std::vector<FocusStop>* stops) const;
    void AppendChildFocusStops(std::vector<FocusStop>* stops);
    // A top dialog's own keys before the standard ones; true when handled.
    virtual bool OnDialogKey(const FocusStop& /*focus*/, int /*key*/, unsigned /*modifiers*/) { return false; }
    // Where the focus mark of one of this dialog's stops is drawn.
    virtual gfx::Rect FocusStopRect(int id) const;
    // Whether this dialog's stop `id` has the focus (its mark is drawn).
    bool IsFocusedStop(int id);

    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
    void OnPaint(gfx::Graphics& graphics, const gfx::Rect& invalid) override;

    void InvalidateControl(int id);

private:
    bool CreateDialogWindow(win::Window* parent, gfx::Point origin, bool modal);
    void LayOutControls();
    static Dialog* DialogOf(win::WindowHandle handle);
    // The custom control window of a stop, or null.
    static win::Window* WindowOfStop(const FocusStop& stop);
    void ShowStopFocus(const FocusStop& stop, bool focused);
    bool PressDefaultButton(const FocusStop& focus);

    const DialogTemplate* m_template;
    DialogBaseUnits m_units;
    std::vector<DialogControl> m_controls;
    std::vector<std::pair<int, win::Window*>> m_subclassed;
    win::ModalLoop m_loop;
    bool m_ended = false;
    int m_result = 0;
    int m_pressed = -1;        // the button the left button went down on
    bool m_pressedInside = false;
    std::optional<gfx::Point> m_origin;
    std::vector<win::WindowHandle> m_childDialogs;
    FocusStop m_focus;  // a top dialog's focus
};

}  // namespace kelm::ui
