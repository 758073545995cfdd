/*
 * Holds the module's dialog layouts and string table as constant data and hands them out by
 * resource id. Each dialog is a function-local static DialogTemplate, built on the first request
 * and kept for the rest of the process, so FindDialogTemplate can return a plain pointer to it; an
 * id it does not know gives null. LoadResourceString scans a small fixed table of id and text
 * pairs and returns a copy of the text, or nothing. Dialog ids and string ids are looked up
 * separately, so the same number may appear in both.
 */
#include "resources/dialogs/DialogResources.h"

#include <array>
#include <utility>

namespace kelm {

namespace {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::DialogTemplate;

// Shared by every dialog template; each dialog picks the 8 or 9 point size.
const ui::Font kShellDlg8{"MS Shell Dlg", 8, false};
const ui::Font kShellDlg9{"MS Shell Dlg", 9, false};

// Built once, on the first call, and returned by reference, so the object outlives every caller
// that keeps the reference or its address.
const DialogTemplate& AboutBox() {
    static const DialogTemplate dialog{
        IDD_ABOUTBOX_KELMPENCONTROLLIB,
        235,
        62,
        "关于 KELMPen 控件",
        kShellDlg8,
        ui::kDialogCaption,
        {
            ControlTemplate(ControlKind::Static, -1, "KELMPen 控件 1.0 版", 12, 10, 210, 10),
            ControlTemplate(ControlKind::Static, -1, "书写与绘画控件：毛笔、硬笔与画笔，笔迹记录与回放。", 12, 24,
                            210, 10),
            ControlTemplate(ControlKind::DefPushButton, 1, "确定", 178, 41, 50, 14),
        }};
    return dialog;
}

// A child-style page holding a single custom control, addressed by IDC_PROPERTY_GRID and created
// under the window class name given in the template; it is the only control in these templates
// marked as a tab stop.
const DialogTemplate& MainPropertyPage() {
    static const DialogTemplate dialog{IDD_PROPPAGE_KELMPENCONTROLLIB,
                                       348,
                                       172,
                                       "",
                                       kShellDlg9,
                                       ui::kDialogChild,
                                       {
                                           ControlTemplate(ControlKind::Custom, IDC_PROPERTY_GRID, "", 23, 23, 302,
                                                           142, "MfcPropertyGrid", ui::kControlTabStop),
                                       }};
    return dialog;
}

// The custom view and the check box are the controls code reaches by their IDC_ ids; the group box
// has id -1 and only frames the view, its rectangle enclosing the view's.
const DialogTemplate& PressureCurve() {
    static const DialogTemplate dialog{
        IDD_PRESSURE_CURVE,
        387,
        282,
        "压力曲线",
        kShellDlg8,
        ui::kDialogCaption,
        {
            ControlTemplate(ControlKind::DefPushButton, 1, "保存", 205, 261, 50, 14),
            ControlTemplate(ControlKind::PushButton, 2, "取消", 330, 261, 50, 14),
            ControlTemplate(ControlKind::Custom, IDC_PRESSURE_CURVE_VIEW, "Custom1", 14, 15, 358, 233,
                            "PressureCurveView"),
            ControlTemplate(ControlKind::GroupBox, -1, "", 7, 7, 373, 246),
            ControlTemplate(ControlKind::AutoCheckBox, IDC_USE_CURVE, "使用曲线", 15, 258, 48, 10),
        }};
    return dialog;
}

// Two push buttons only, each addressed by its own IDC_ id.
const DialogTemplate& ActionPropertyPage() {
    static const DialogTemplate dialog{IDD_PROPPAGE_ACTION,
                                       316,
                                       183,
                                       "",
                                       kShellDlg8,
                                       ui::kDialogChild,
                                       {
                                           ControlTemplate(ControlKind::PushButton, IDC_BUTTON_TESTFILE, "TestFile",
                                                           233, 142, 50, 14),
                                           ControlTemplate(ControlKind::PushButton, IDC_BUTTON_ABOUT, "About", 232,
                                                           121, 50, 14),
                                       }};
    return dialog;
}

// Centred status text above a progress bar created under the common-controls progress class name.
const DialogTemplate& LoadProgress() {
    static const DialogTemplate dialog{
        IDD_LOAD_PROGRESS,
        317,
        71,
        "",
        kShellDlg8,
        0,  // a pop-up without a caption, not visible
        {
            ControlTemplate(ControlKind::Static, IDC_LOAD_TEXT, "正在加载数据，请稍候...", 7, 14, 303, 24, "",
                            ui::kStaticCenter),
            ControlTemplate(ControlKind::ProgressBar, IDC_LOAD_PROGRESS, "", 7, 50, 303, 14, "msctls_progress32"),
        }};
    return dialog;
}

}  // namespace

const ui::DialogTemplate* FindDialogTemplate(int id) {
    switch (id) {
        case IDD_ABOUTBOX_KELMPENCONTROLLIB:
            return &AboutBox();
        case IDD_PROPPAGE_KELMPENCONTROLLIB:
            return &MainPropertyPage();
        case IDD_PRESSURE_CURVE:
            return &PressureCurve();
        case IDD_PROPPAGE_ACTION:
            return &ActionPropertyPage();
        case IDD_LOAD_PROGRESS:
            return &LoadProgress();
        default:
            return nullptr;
    }
}

// A fixed array scanned in order; the first entry with a matching id wins, and two ids share the
// same text.
std::optional<std::string> LoadResourceString(int id) {
    static const std::array<std::pair<int, const char*>, 6> kStrings{{
        {IDS_KELMPENCONTROLLIB, "KELMPen 控件"},
        {IDS_KELMPENCONTROLLIB_PPG, "KELMPen 属性页"},
        {IDS_KELMPENCONTROLLIB_ACTION_PPG, "KELMPen 属性页"},
        {IDS_ACTION_PPG_CAPTION, "操作"},
        {IDS_LOADING, "正在加载数据，请稍侯..."},
        {IDS_KELMPENCONTROLLIB_PPG_CAPTION, "常规"},
    }};
    for (const auto& [key, text] : kStrings) {
        if (key == id) {
            // Copies the text, so the caller owns the returned string.
            return std::string(text);
        }
    }
    return std::nullopt;
}

}  // namespace kelm
