#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/PropertyPageInterfaces.h"

namespace kelm::ui {

constexpr int IDC_TABCONTROL = 0x3020;
constexpr int IDC_APPLY = 0x3021;

// The frame that shows property pages: a tab per page over the page area,
// and OK (apply every changed page, close), Cancel (close) and Apply (apply
// the changed pages, stay). A modal dialog like any other: without a display
// a modal driver answers it. The tabs are a tab stop of their own (focus id
// IDC_TABCONTROL), where the arrow keys change the page; Ctrl+Tab and
// Ctrl+Shift+Tab change it from anywhere. Tab moves through the tabs, the
// shown page's controls and the frame's buttons.
class PropertyFrame : public Dialog {
public:
    PropertyFrame(std::string caption, std::vector<com::ComPtr<IPropertyPage>> pages,
                  std::vector<com::IUnknown*> objects, com::LCID lcid);
    ~PropertyFrame() override;

    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    IPropertyPage* GetPage(int index) const;
    const std::string& GetPageTitle(int index) const;
    int GetActivePage() const { return m_active; }
    // Shows that page and hides the others; false for no such page.
    bool SelectPage(int index);
    gfx::Rect GetTabRect(int index) const;
    gfx::Rect GetPageRect() const { return m_pageRect; }
    bool IsApplyEnabled() const;
    com::LCID GetLocaleID() const { return m_lcid; }

    // From the page site.
    void OnPageStatusChange(com::DWORD flags);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;
    void OnDestroyDialog() override;
    void CollectFocusStops(std::vector<FocusStop>* stops) override;
    bool OnDialogKey(const FocusStop& focus, int key, unsigned modifiers) override;
    gfx::Rect FocusStopRect(int id) const override;
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
    void OnPaint(gfx::Graphics& graphics, const gfx::Rect& invalid) override;

private:
    class Site;
    // Applies every dirty page; false when one refused.
    bool ApplyPages();

    DialogTemplate m_template;
    std::vector<com::ComPtr<IPropertyPage>> m_pages;
    std::vector<PROPPAGEINFO> m_infos;
    std::vector<com::IUnknown*> m_objects;
    com::LCID m_lcid;
    com::ComPtr<Site> m_site;
    gfx::Rect m_pageRect;
    int m_active = -1;
};

// Makes a property page object of a class; S_OK with a page, or the failure.
using PropertyPageFactory = std::function<com::HRESULT(const com::CLSID& clsid, IPropertyPage** page)>;
// How OleCreatePropertyFrame makes pages from their class ids; an empty
// factory puts the default back: CoCreateInstance of the registered class.
void SetPropertyPageFactory(PropertyPageFactory factory);

// Shows the pages of the classes for the objects in a modal frame with the
// caption, owned by `owner` (may be null); returns when the user closes it.
// A page that cannot be made is left out. `x`, `y`: where the frame's
// top-left goes in the owner's client area (on the screen without an owner),
// kept whole on the screen, where the platform lets a window place itself
// (X11).
com::HRESULT OleCreatePropertyFrame(win::Window* owner, int x, int y, const std::string& caption,
                                    com::ULONG objectCount, com::IUnknown** objects, com::ULONG pageCount,
                                    const com::CLSID* pageClsids, com::LCID lcid);

}  // namespace kelm::ui
