/*
 * Implements IPropertyPage over a child dialog built from the page's template. The frame sets a
 * site, hands over objects, activates the page into its window at a rect, then shows, moves and
 * applies it. Deactivate destroys the dialog window. The nested PageDialog forwards init, command,
 * destroy and raw messages to the page's virtuals, so a derived page never subclasses Dialog.
 * SetModifiedFlag keeps the dirty flag that IsPageDirty and Apply read, and reports it to the
 * site.
 */
#include "platform/ui/OlePropertyPage.h"

namespace kelm::ui {

// m_dialog is built with a reference to this page; the page's virtuals run through it only once
// Activate creates the window.
OlePropertyPage::OlePropertyPage(const DialogTemplate* dialogTemplate, std::string caption)
    : m_dialog(*this, dialogTemplate), m_caption(std::move(caption)) {}

OlePropertyPage::~OlePropertyPage() = default;

// Replaces any previous site; null leaves m_site empty, which SetModifiedFlag and GetLocaleID
// check before use.
com::HRESULT OlePropertyPage::SetPageSite(IPropertyPageSite* site) noexcept {
    m_site = com::ComPtr<IPropertyPageSite>(site);
    return com::S_OK;
}

com::HRESULT OlePropertyPage::Activate(win::Window* parent, const gfx::Rect& rect, com::BOOL) noexcept {
    if (parent == nullptr) {
        return com::E_INVALIDARG;
    }
    // A page that already has a window must be deactivated before it is activated again.
    if (!m_dialog.GetHandle().IsNull()) {
        return com::E_UNEXPECTED;
    }
    if (!m_dialog.CreateModeless(parent, {rect.X, rect.Y})) {
        return com::E_FAIL;
    }
    // The page fills the frame's page area, which fits the largest page.
    if (rect.Width > 0 && rect.Height > 0) {
        // An empty rect keeps the size the dialog got from its template.
        m_dialog.SetRect(rect);
    }
    m_dialog.Show(true);
    return com::S_OK;
}

// Only the window goes; objects, site and dirty flag remain for a later Activate.
com::HRESULT OlePropertyPage::Deactivate() noexcept {
    m_dialog.Destroy();
    return com::S_OK;
}

com::HRESULT OlePropertyPage::GetPageInfo(PROPPAGEINFO* info) noexcept {
    if (info == nullptr) {
        return com::E_POINTER;
    }
    const DialogTemplate* dialogTemplate = m_dialog.GetTemplate();
    if (dialogTemplate == nullptr) {
        return com::E_UNEXPECTED;
    }
    const TextSize size = Dialog::PixelSizeOf(*dialogTemplate);
    info->title = m_caption;
    info->width = size.width;
    info->height = size.height;
    return com::S_OK;
}

// Null entries and objects without IDispatch are dropped. The list is built apart and swapped in,
// and a count of zero clears it; the frame uses that to release its objects.
com::HRESULT OlePropertyPage::SetObjects(com::ULONG count, com::IUnknown** objects) noexcept {
    if (count > 0 && objects == nullptr) {
        return com::E_POINTER;
    }
    std::vector<com::ComPtr<com::IDispatch>> held;
    for (com::ULONG i = 0; i < count; ++i) {
        com::ComPtr<com::IDispatch> dispatch;
        if (objects[i] != nullptr &&
            objects[i]->QueryInterface(com::IDispatch::kIid, dispatch.ReleaseAndGetVoidAddressOf()) == com::S_OK) {
            held.push_back(std::move(dispatch));
        }
    }
    m_objects = std::move(held);
    return com::S_OK;
}

com::HRESULT OlePropertyPage::Show(com::UINT command) noexcept {
    if (m_dialog.GetHandle().IsNull()) {
        return com::E_UNEXPECTED;
    }
    m_dialog.Show(command != SW_HIDE);
    return com::S_OK;
}

com::HRESULT OlePropertyPage::Move(const gfx::Rect& rect) noexcept {
    if (m_dialog.GetHandle().IsNull()) {
        return com::E_UNEXPECTED;
    }
    return m_dialog.SetRect(rect) ? com::S_OK : com::E_FAIL;
}

// S_OK means dirty, which is what the frame's ApplyPages tests for.
com::HRESULT OlePropertyPage::IsPageDirty() noexcept { return m_modified ? com::S_OK : com::S_FALSE; }

// A clean page succeeds without OnApply; a refusal leaves the page dirty, so the frame keeps Apply
// enabled.
com::HRESULT OlePropertyPage::Apply() noexcept {
    if (!m_modified) {
        return com::S_OK;
    }
    if (!OnApply()) {
        return com::E_FAIL;
    }
    m_modified = false;
    return com::S_OK;
}

void OlePropertyPage::SetModifiedFlag(bool modified) {
    m_modified = modified;
    if (m_site) {
        m_site->OnStatusChange(modified ? (PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE) : PROPPAGESTATUS_VALIDATE);
    }
}

com::LCID OlePropertyPage::GetLocaleID() const {
    com::LCID lcid = 0;
    if (m_site) {
        m_site->GetLocaleID(&lcid);
    }
    return lcid;
}

win::LRESULT OlePropertyPage::OnMessage(win::UINT, win::WPARAM, win::LPARAM, bool* handled) {
    *handled = false;
    return 0;
}

// The page sees each message first; only those it leaves unhandled reach the base dialog
// procedure.
win::LRESULT OlePropertyPage::PageDialog::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    bool handled = false;
    const win::LRESULT result = m_page.OnMessage(message, wParam, lParam, &handled);
    return handled ? result : Dialog::WindowProc(message, wParam, lParam);
}

}  // namespace kelm::ui
