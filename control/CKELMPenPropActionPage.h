#pragma once

#include "platform/com/ComPtr.h"
#include "platform/ui/OlePropertyPage.h"

namespace kelm {

// The action page: an About button that shows the About dialog when the page
// found its control, and a "TestFile" button that does nothing.
class CKELMPenPropActionPage : public ui::OlePropertyPage {
public:
    static constexpr com::CLSID kClsid = com::MakeGuid("{6B1E2F32-7A41-4C52-9D63-1E2F3A4B5C60}");
    static constexpr const char* kProgId = "KELMPenControlLib.KELMPenPropActionPage";

    static com::ComPtr<CKELMPenPropActionPage> CreateObject();
    static const com::CLSID& GetClassID() { return kClsid; }

    CKELMPenPropActionPage();
    ~CKELMPenPropActionPage() override;

    com::IDispatch* GetControl() const { return m_control.Get(); }
    void FindControl();
    void OnAboutClicked();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    com::ComPtr<com::IDispatch> m_control;
};

}  // namespace kelm
