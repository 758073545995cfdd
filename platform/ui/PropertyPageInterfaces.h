#pragma once

#include <string>

#include "platform/com/Unknown.h"
#include "platform/gfx/Types.h"

namespace kelm::win {
class Window;
}

namespace kelm::ui {

// A property page's title and the size it asks for, in pixels.
struct PROPPAGEINFO {
    std::string title;
    int width = 0;
    int height = 0;
};

constexpr com::DWORD PROPPAGESTATUS_DIRTY = 0x1;
constexpr com::DWORD PROPPAGESTATUS_VALIDATE = 0x2;
constexpr com::UINT SW_HIDE = 0;
constexpr com::UINT SW_SHOW = 5;

// What a property frame offers the pages it holds.
struct IPropertyPageSite : com::IUnknown {
    static constexpr com::IID kIid = com::MakeGuid("{B196B28C-BAB4-101A-B69C-00AA00341D07}");
    using Base = com::IUnknown;

    // A page changed: PROPPAGESTATUS_DIRTY enables the frame's Apply.
    virtual com::HRESULT OnStatusChange(com::DWORD flags) noexcept = 0;
    virtual com::HRESULT GetLocaleID(com::LCID* lcid) noexcept = 0;

protected:
    ~IPropertyPageSite() = default;
};

// A property page as a frame drives it. Windows are ours and the frame is
// in-process, so the parent is passed as a window of ours.
struct IPropertyPage : com::IUnknown {
    static constexpr com::IID kIid = com::MakeGuid("{B196B28D-BAB4-101A-B69C-00AA00341D07}");
    using Base = com::IUnknown;

    virtual com::HRESULT SetPageSite(IPropertyPageSite* site) noexcept = 0;
    // Creates the page's window inside `parent` over `rect` (its client
    // pixels), which the page fills.
    virtual com::HRESULT Activate(win::Window* parent, const gfx::Rect& rect, com::BOOL modal) noexcept = 0;
    virtual com::HRESULT Deactivate() noexcept = 0;
    virtual com::HRESULT GetPageInfo(PROPPAGEINFO* info) noexcept = 0;
    // The objects the page edits; a count of 0 lets them go.
    virtual com::HRESULT SetObjects(com::ULONG count, com::IUnknown** objects) noexcept = 0;
    virtual com::HRESULT Show(com::UINT command) noexcept = 0;
    virtual com::HRESULT Move(const gfx::Rect& rect) noexcept = 0;
    // S_OK when the page has changes to apply, else S_FALSE.
    virtual com::HRESULT IsPageDirty() noexcept = 0;
    virtual com::HRESULT Apply() noexcept = 0;

protected:
    ~IPropertyPage() = default;
};

}  // namespace kelm::ui
