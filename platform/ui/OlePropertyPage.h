#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/PropertyPageInterfaces.h"

namespace kelm::ui {

// The framework side of a property page: IPropertyPage over a child dialog
// made from the page's template, the objects the frame hands it (as
// IDispatch), and the dirty flag that tells the frame to offer Apply. A page
// class derives from it and handles its dialog's events.
class OlePropertyPage : public com::ComObject<IPropertyPage> {
public:
    // IPropertyPage
    com::HRESULT SetPageSite(IPropertyPageSite* site) noexcept override;
    com::HRESULT Activate(win::Window* parent, const gfx::Rect& rect, com::BOOL modal) noexcept override;
    com::HRESULT Deactivate() noexcept override;
    com::HRESULT GetPageInfo(PROPPAGEINFO* info) noexcept override;
    com::HRESULT SetObjects(com::ULONG count, com::IUnknown** objects) noexcept override;
    com::HRESULT Show(com::UINT command) noexcept override;
    com::HRESULT Move(const gfx::Rect& rect) noexcept override;
    com::HRESULT IsPageDirty() noexcept override;
    com::HRESULT Apply() noexcept override;

    // The page's dialog: its controls exist while the page is active.
    Dialog& GetDialog() { return m_dialog; }
    // The objects as the frame gave them, those without IDispatch left out.
    const std::vector<com::ComPtr<com::IDispatch>>& GetObjectArray() const { return m_objects; }
    // Marks the page changed (or not) and tells the frame.
    void SetModifiedFlag(bool modified = true);
    bool IsModified() const { return m_modified; }
    // The frame's locale, 0 without a site.
    com::LCID GetLocaleID() const;

protected:
    // The template must outlive the page.
    OlePropertyPage(const DialogTemplate* dialogTemplate, std::string caption);
    ~OlePropertyPage() override;

    // Events of the page's dialog.
    virtual bool OnInitDialog() { return true; }
    virtual void OnCommand(int /*id*/) {}
    // Any other message of the dialog window; `handled` false passes it on.
    virtual win::LRESULT OnMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool* handled);
    // Writes the page's changes to its objects; false keeps the page dirty.
    virtual bool OnApply() { return true; }
    // The dialog window is going.
    virtual void OnDeactivate() {}

private:
    class PageDialog : public Dialog {
    public:
        PageDialog(OlePropertyPage& page, const DialogTemplate* dialogTemplate)
            : Dialog(dialogTemplate), m_page(page) {}
        ~PageDialog() override { Destroy(); }

    protected:
        bool OnInitDialog() override { return m_page.OnInitDialog(); }
        void OnCommand(int id) override { m_page.OnCommand(id); }
        void OnOK() override {}
        void OnCancel() override {}
        void OnDestroyDialog() override { m_page.OnDeactivate(); }
        win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

    private:
        OlePropertyPage& m_page;
    };

    PageDialog m_dialog;
    std::string m_caption;
    com::ComPtr<IPropertyPageSite> m_site;
    std::vector<com::ComPtr<com::IDispatch>> m_objects;
    bool m_modified = false;
};

}  // namespace kelm::ui
