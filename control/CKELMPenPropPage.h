#pragma once

#include <cstdint>

#include "control/CKELMPropertyGrid.h"
#include "platform/com/ComPtr.h"
#include "platform/ui/OlePropertyPage.h"

namespace kelm {

// The main property page: a grid of seven of the control's values (colours,
// pen width, writing mode, offset and zoom). Each value the user commits in
// the grid (Enter, leaving the field, a choice from a list, a spin) goes at
// once to the control's own setter, and only that value; the page has no
// apply step of its own.
class CKELMPenPropPage : public ui::OlePropertyPage {
public:
    static constexpr com::CLSID kClsid = com::MakeGuid("{6B1E2F31-7A41-4C52-9D63-1E2F3A4B5C60}");
    static constexpr const char* kProgId = "KELMPENCONTROL.KELMPenPropPage.1";

    // A new page with one reference.
    static com::ComPtr<CKELMPenPropPage> CreateObject();
    static const com::CLSID& GetClassID() { return kClsid; }

    CKELMPenPropPage();
    ~CKELMPenPropPage() override;

    // The control the page found when its dialog was initialised, or null.
    com::IDispatch* GetControl() const { return m_control.Get(); }
    CKELMPropertyGrid& GetGrid() { return m_grid; }

    void FindControl();
    void InitPropertyGrid();

protected:
    bool OnInitDialog() override;
    win::LRESULT OnMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool* handled) override;

private:
    void OnPropertyChanged(int controlId, ui::PropertyGridProperty* item);
    void WriteBack(const ui::PropertyGridProperty& item);

    com::ComPtr<com::IDispatch> m_control;
    CKELMPropertyGrid m_grid;
    ui::PropertyGridProperty* m_groupNormal = nullptr;
    ui::PropertyGridProperty* m_backgroundColor = nullptr;
    ui::PropertyGridProperty* m_penColor = nullptr;
    ui::PropertyGridProperty* m_penWidth = nullptr;
    ui::PropertyGridProperty* m_groupAction = nullptr;
    ui::PropertyGridProperty* m_writingMode = nullptr;
    ui::PropertyGridProperty* m_groupOffset = nullptr;
    ui::PropertyGridProperty* m_x = nullptr;
    ui::PropertyGridProperty* m_y = nullptr;
    ui::PropertyGridProperty* m_zoom = nullptr;
};

// 0xAARRGGBB to the grid's 0x00BBGGRR, alpha dropped; and back, opaque.
constexpr std::uint32_t ArgbToColorRef(std::uint32_t argb) {
    return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
}
constexpr std::uint32_t ColorRefToArgb(std::uint32_t colorRef) {
    return 0xFF000000u | ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}

}  // namespace kelm
