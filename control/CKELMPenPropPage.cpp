/*
 * Builds and runs the main property page's grid. The constructor registers the grid's window
 * class, sets it up and subclasses the dialog item. OnInitDialog finds the control and fills the
 * grid from its automation properties. Each WM_PROPERTYCHANGED from the grid is sent to WriteBack,
 * which matches the changed item by address against the kept item pointers and puts that one value
 * back through the control's dispatch interface. Ownership of the items passes to the grid; the
 * page keeps raw pointers only to tell the items apart.
 */
#include "control/CKELMPenPropPage.h"

#include "control/PropertyPageControl.h"
#include "platform/gfx/Numeric.h"
#include "platform/ui/WindowClass.h"
#include "resources/dialogs/DialogResources.h"

namespace kelm {

namespace {

constexpr const char* kGridClass = "MfcPropertyGrid";

// 1 and 2 map to Write and Edit; 0 and any other value show as Disable. This is the inverse of the
// text mapping in WriteBack.
const char* ModeText(std::int32_t mode) {
    switch (mode) {
        case 1:
            return "Write";
        case 2:
            return "Edit";
        default:
            return "Disable";
    }
}

}  // namespace

com::ComPtr<CKELMPenPropPage> CKELMPenPropPage::CreateObject() { return com::MakeCom<CKELMPenPropPage>(); }

CKELMPenPropPage::CKELMPenPropPage()
    : ui::OlePropertyPage(FindDialogTemplate(IDD_PROPPAGE_KELMPENCONTROLLIB),
                          LoadResourceString(IDS_KELMPENCONTROLLIB_PPG_CAPTION).value_or("")) {
    ui::RegisterWindowClass(kGridClass);
    m_grid.SetControlId(IDC_PROPERTY_GRID);
    m_grid.SetFont(ui::Font{"MS Shell Dlg", 9, false});
    // The grid's settings from its template data.
    m_grid.EnableHeaderCtrl(false);
    m_grid.EnableDescriptionArea(true);
    m_grid.SetAlphabeticMode(false);
    m_grid.MarkModifiedProperties(false, false);
    m_grid.SetVSDotNetLook(true);
    m_grid.SetDescriptionRows(3);
    GetDialog().SubclassDlgItem(IDC_PROPERTY_GRID, &m_grid);
}

CKELMPenPropPage::~CKELMPenPropPage() { GetDialog().Destroy(); }

bool CKELMPenPropPage::OnInitDialog() {
    FindControl();
    InitPropertyGrid();
    return true;
}

void CKELMPenPropPage::FindControl() { m_control = FindPageControl(GetObjectArray()); }

void CKELMPenPropPage::InitPropertyGrid() {
    // Shown when no control was found: a white background (already in the grid's 0x00BBGGRR form),
    // a black pen, width 0.5, Disable, offset 0,0 and zoom 0. With a control that lacks the zoom
    // property, 1.0 is shown instead.
    std::uint32_t backgroundColor = 0x00FFFFFF;
    std::uint32_t penColor = 0;
    float penWidth = 0.5f;
    std::string writingMode = "Disable";
    int x = 0;
    int y = 0;
    float zoom = 0.0f;
    if (com::IDispatch* control = m_control.Get(); control != nullptr) {
        // The control gives 0xAARRGGBB, and the grid gets 0x00BBGGRR; for example, 0xFF112233
        // becomes 0x00332211.
        backgroundColor = ArgbToColorRef(GetColorProperty(control, kDispidBackgroundColor).value_or(0));
        penColor = ArgbToColorRef(GetColorProperty(control, kDispidPenColor).value_or(0));
        penWidth = GetFloatProperty(control, kDispidPenWidth).value_or(0.0f);
        writingMode = ModeText(GetLongProperty(control, kDispidWritingMode).value_or(0));
        // Truncated toward zero; an offset beyond the int range shows as the
        // nearest int, one that is not a number as 0.
        x = gfx::TruncToInt(GetFloatProperty(control, kDispidMoveX).value_or(0.0f));
        y = gfx::TruncToInt(GetFloatProperty(control, kDispidMoveY).value_or(0.0f));
        zoom = GetFloatProperty(control, kDispidZoom).value_or(1.0f);
    }
    // Replaces the constructor's settings: the header gets its two titles, and modified values are
    // marked.
    m_grid.EnableHeaderCtrl(true, "Property", "Value");
    m_grid.EnableDescriptionArea(true);
    m_grid.SetVSDotNetLook(true);
    m_grid.MarkModifiedProperties(true, true);

    using Item = ui::PropertyGridProperty;
    // Each item's pointer is kept before its ownership moves into the parent group, and then into
    // the grid.
    auto normal = Item::MakeGroup("Normal");
    m_groupNormal = normal.get();
    auto background = Item::MakeColor("Background Color", backgroundColor, "Set the background color of canvas.");
    m_backgroundColor = background.get();
    normal->AddSubItem(std::move(background));
    auto pen = Item::MakeColor("Pen Color", penColor, "Set the pen color.");
    m_penColor = pen.get();
    normal->AddSubItem(std::move(pen));
    auto width = Item::MakeFloat("Pen Width", penWidth, "Set the pen width.");
    m_penWidth = width.get();
    normal->AddSubItem(std::move(width));

    auto action = Item::MakeGroup("Action");
    m_groupAction = action.get();
    auto mode = Item::MakeChoice("Writing Mode", writingMode, "Writing mode: Disable, Write, or Edit");
    for (const char* option : {"Disable", "Write", "Edit"}) {
        mode->AddOption(option);
    }
    // The text can come only from the three options, although WriteBack still checks it.
    mode->AllowEdit(false);
    m_writingMode = mode.get();
    action->AddSubItem(std::move(mode));
    auto offset = Item::MakeGroup("Offset", true);
    m_groupOffset = offset.get();
    auto itemX = Item::MakeInteger("X", x, "Specifies the canvas X posiontion");
    // The spin steps within -1000..1000.
    itemX->EnableSpinControl(true, -1000, 1000);
    m_x = itemX.get();
    offset->AddSubItem(std::move(itemX));
    auto itemY = Item::MakeInteger("Y", y, "Specifies the canvas Y posiontion");
    itemY->EnableSpinControl(true, -1000, 1000);
    m_y = itemY.get();
    offset->AddSubItem(std::move(itemY));
    action->AddSubItem(std::move(offset));
    auto itemZoom = Item::MakeFloat("Zoom", zoom, "Specifies the canvas zoom ratio");
    m_zoom = itemZoom.get();
    action->AddSubItem(std::move(itemZoom));

    m_grid.AddProperty(std::move(normal), true, true);
    m_grid.AddProperty(std::move(action), true, true);
}

win::LRESULT CKELMPenPropPage::OnMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool* handled) {
    // Only the grid's change message is handled here; every other message goes to the base page.
    if (message == ui::WM_PROPERTYCHANGED) {
        *handled = true;
        // wParam carries the sending control's id and lParam the changed item.
        OnPropertyChanged(static_cast<int>(wParam), reinterpret_cast<ui::PropertyGridProperty*>(lParam));
        return 0;
    }
    return OlePropertyPage::OnMessage(message, wParam, lParam, handled);
}

void CKELMPenPropPage::OnPropertyChanged(int controlId, ui::PropertyGridProperty* item) {
    // Ignored without a control, for another control's notification, or for a null item.
    if (!m_control || controlId != IDC_PROPERTY_GRID || item == nullptr) {
        return;
    }
    // At once, and only the value the user changed: writing an untouched
    // writing mode would stop a playback.
    WriteBack(*item);
}

void CKELMPenPropPage::WriteBack(const ui::PropertyGridProperty& item) {
    com::IDispatch* control = m_control.Get();
    if (control == nullptr) {
        return;
    }
    // Items are matched by address. A group item matches no branch and writes nothing.
    if (&item == m_backgroundColor) {
        // Goes back with alpha forced to 0xFF; for example, 0x00332211 becomes 0xFF112233.
        PutColorProperty(control, kDispidBackgroundColor, ColorRefToArgb(item.GetColor()));
    } else if (&item == m_penColor) {
        PutColorProperty(control, kDispidPenColor, ColorRefToArgb(item.GetColor()));
    } else if (&item == m_penWidth) {
        PutFloatProperty(control, kDispidPenWidth, item.GetFloat());
    } else if (&item == m_writingMode) {
        const std::string& text = item.GetText();
        // An unrecognised text gives -1, and nothing is written.
        const int mode = text == "Disable" ? 0 : text == "Write" ? 1 : text == "Edit" ? 2 : -1;
        if (mode >= 0) {
            PutShortProperty(control, kDispidWritingMode, static_cast<std::int16_t>(mode));
        }
    } else if (&item == m_x) {
        // The integer offset goes back as a float, the type of the MoveX and MoveY properties.
        PutFloatProperty(control, kDispidMoveX, static_cast<float>(item.GetInteger()));
    } else if (&item == m_y) {
        PutFloatProperty(control, kDispidMoveY, static_cast<float>(item.GetInteger()));
    } else if (&item == m_zoom) {
        PutFloatProperty(control, kDispidZoom, item.GetFloat());
    }
}

}  // namespace kelm
