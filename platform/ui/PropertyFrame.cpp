/*
 * Builds and runs the modal frame that hosts property pages. OleCreatePropertyFrame makes the
 * pages through the current factory. A PropertyFrame then reads each page's pixel size, lays out
 * its own template in dialog units around the largest one, and runs DoModal. On init every page
 * gets a Site, the objects and an activation at the page rect, and one page shows at a time. The
 * frame paints and hit-tests the tabs itself; they are not a child control. The Site relays dirty
 * status back to enable Apply, and after the dialog closes the caller takes the objects and site
 * back from each page.
 */
#include "platform/ui/PropertyFrame.h"

#include <algorithm>
#include <mutex>

#include "platform/com/ComObject.h"
#include "platform/com/Creation.h"
#include "platform/gfx/Graphics.h"
#include "platform/ui/ControlPainter.h"
#include "platform/ui/DialogKeys.h"

namespace kelm::ui {

namespace {

// Layout sizes in dialog units of kFrameFont; the button sizes are in the same units.
constexpr int kMargin = 4;      // dialog units
constexpr int kTabHeight = 13;  // dialog units
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
const Font kFrameFont{"MS Shell Dlg", 8, false};

// Guards Factory(): both SetPropertyPageFactory and OleCreatePropertyFrame touch it only while
// holding this lock.
std::mutex g_factoryMutex;

// Pages are objects of registered classes, as any COM class.
com::HRESULT CreateRegisteredPage(const com::CLSID& clsid, IPropertyPage** page) {
    return com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, IPropertyPage::kIid,
                                 reinterpret_cast<void**>(page));
}

PropertyPageFactory& Factory() {
    static PropertyPageFactory factory = CreateRegisteredPage;
    return factory;
}

// Rounds up for non-negative values: CeilDiv(13, 4) is (13 + 3) / 4 = 4.
int CeilDiv(long long value, int divisor) { return static_cast<int>((value + divisor - 1) / divisor); }

}  // namespace

// The site handed to every page. It holds the frame by raw pointer; the frame's destructor
// detaches it, so a page that still holds the site afterwards gets no calls into a destroyed
// frame.
class PropertyFrame::Site : public com::ComObject<IPropertyPageSite> {
public:
    explicit Site(PropertyFrame* frame) : m_frame(frame) {}
    void Detach() { m_frame = nullptr; }

    com::HRESULT OnStatusChange(com::DWORD flags) noexcept override {
        if (m_frame != nullptr) {
            m_frame->OnPageStatusChange(flags);
        }
        return com::S_OK;
    }
    com::HRESULT GetLocaleID(com::LCID* lcid) noexcept override {
        if (lcid == nullptr) {
            return com::E_POINTER;
        }
        *lcid = m_frame != nullptr ? m_frame->GetLocaleID() : 0;
        return com::S_OK;
    }

private:
    PropertyFrame* m_frame;
};

// m_infos stays index-aligned with m_pages. A page whose GetPageInfo fails gets an empty info,
// with zero size and no title, but keeps its tab.
PropertyFrame::PropertyFrame(std::string caption, std::vector<com::ComPtr<IPropertyPage>> pages,
                             std::vector<com::IUnknown*> objects, com::LCID lcid)
    : Dialog(&m_template), m_pages(std::move(pages)), m_objects(std::move(objects)), m_lcid(lcid) {
    int pageWidth = 0;
    int pageHeight = 0;
    for (const com::ComPtr<IPropertyPage>& page : m_pages) {
        PROPPAGEINFO info;
        if (page->GetPageInfo(&info) != com::S_OK) {
            info = {};
        }
        pageWidth = std::max(pageWidth, info.width);
        pageHeight = std::max(pageHeight, info.height);
        m_infos.push_back(std::move(info));
    }
    // The frame is laid out in dialog units of its font, around pages whose
    // sizes come in pixels.
    const DialogBaseUnits units = DialogBaseUnits::ForFont(kFrameFont);
    // Pixels become dialog units at 4 per charWidth across and 8 per charHeight down, rounded up.
    // For a 300x200 page with base units 6x13: pageCx = max(158, 200) = 200 and pageCy = max(20,
    // ceil(1600/13)) = 124. The width never falls below three buttons and their gaps.
    const int pageCx = std::max(3 * kButtonWidth + 2 * kMargin, CeilDiv(pageWidth * 4LL, units.charWidth));
    const int pageCy = std::max(20, CeilDiv(pageHeight * 8LL, units.charHeight));
    m_template.id = 0;
    m_template.caption = std::move(caption);
    m_template.font = kFrameFont;
    m_template.style = kDialogCaption;
    m_template.cx = pageCx + 2 * kMargin;
    // The stack runs margin, tab strip, page, margin, button row, margin; pageCy 124 gives
    // 4+13+124+4+14+4 = 163.
    m_template.cy = kMargin + kTabHeight + pageCy + kMargin + kButtonHeight + kMargin;
    const int buttonsY = m_template.cy - kMargin - kButtonHeight;
    // OK, Cancel and Apply are right-aligned in that order, each one button width plus a margin
    // left of the next.
    const int applyX = m_template.cx - kMargin - kButtonWidth;
    // Apply starts disabled. OnPageStatusChange enables it, and ApplyPages sets it from what is
    // still dirty.
    m_template.controls = {
        ControlTemplate(ControlKind::DefPushButton, IDOK, "确定", applyX - 2 * (kButtonWidth + kMargin), buttonsY,
                        kButtonWidth, kButtonHeight),
        ControlTemplate(ControlKind::PushButton, IDCANCEL, "取消", applyX - (kButtonWidth + kMargin), buttonsY,
                        kButtonWidth, kButtonHeight),
        ControlTemplate(ControlKind::PushButton, IDC_APPLY, "应用", applyX, buttonsY, kButtonWidth, kButtonHeight,
                        "", kControlDisabled),
    };
    // The page rect is kept in pixels because pages are activated with it and sized against it.
    m_pageRect = units.ToPixels(kMargin, kMargin + kTabHeight, pageCx, pageCy);
}

// Detaching stops a site that a page still holds from calling back into this object.
PropertyFrame::~PropertyFrame() {
    Destroy();
    if (m_site) {
        m_site->Detach();
    }
}

IPropertyPage* PropertyFrame::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)].Get() : nullptr;
}

// An out-of-range index gets a static empty string, so the returned reference is always valid.
const std::string& PropertyFrame::GetPageTitle(int index) const {
    static const std::string kNone;
    return index >= 0 && index < GetPageCount() ? m_infos[static_cast<std::size_t>(index)].title : kNone;
}

// Each page is activated hidden, then SelectPage(0) shows the first; with no pages that call
// returns false and nothing shows.
bool PropertyFrame::OnInitDialog() {
    m_site = com::MakeCom<Site>(this);
    for (const com::ComPtr<IPropertyPage>& page : m_pages) {
        page->SetPageSite(m_site.Get());
        page->SetObjects(static_cast<com::ULONG>(m_objects.size()), m_objects.data());
        page->Activate(this, m_pageRect, com::TRUE);
        page->Show(SW_HIDE);
    }
    SelectPage(0);
    // The shown page's first control has the focus; the tabs when it has none.
    std::vector<FocusStop> pageStops;
    AppendChildFocusStops(&pageStops);
    if (!pageStops.empty()) {
        SetFocusStop(pageStops.front());
    }
    return true;
}

// Tab order: the tab strip first (only when there are pages), then the child stops, then the
// frame's own buttons.
void PropertyFrame::CollectFocusStops(std::vector<FocusStop>* stops) {
    if (GetPageCount() > 0) {
        stops->push_back({GetHandle(), IDC_TABCONTROL});
    }
    AppendChildFocusStops(stops);
    AppendOwnFocusStops(stops);
}

// The tab strip's focus rectangle is the active tab's; with m_active at -1 GetTabRect gives an
// empty rect.
gfx::Rect PropertyFrame::FocusStopRect(int id) const {
    return id == IDC_TABCONTROL ? GetTabRect(m_active) : Dialog::FocusStopRect(id);
}

bool PropertyFrame::OnDialogKey(const FocusStop& focus, int key, unsigned modifiers) {
    const int count = GetPageCount();
    if (count == 0) {
        return false;
    }
    if (key == VK_TAB && (modifiers & kKeyControl) != 0) {
        // Stepping by count-1 modulo count goes back one page: with 3 pages, from page 0 (0+2)%3 =
        // 2.
        const int step = (modifiers & kKeyShift) != 0 ? count - 1 : 1;
        SelectPage((m_active + step) % count);
        return true;
    }
    if (focus == FocusStop{GetHandle(), IDC_TABCONTROL} && IsArrowKey(key) && modifiers == 0) {
        // The tabs are a list: no wrapping at either end.
        const int step = key == VK_LEFT || key == VK_UP ? -1 : 1;
        // Left on page 0 stays on 0 but still returns true, so the key is used up either way.
        SelectPage(std::clamp(m_active + step, 0, count - 1));
        return true;
    }
    return false;
}

bool PropertyFrame::SelectPage(int index) {
    if (index < 0 || index >= GetPageCount()) {
        return false;
    }
    // The focus in a page that is hidden moves to the tabs.
    const FocusStop focus = GetFocusStop();
    // The focus counts as in a page when its dialog is not the frame's own window.
    const bool focusInPage = !focus.IsNull() && focus.dialog != GetHandle();
    // Every other page is hidden before the chosen one shows, so only one page occupies the page
    // rect.
    for (int i = 0; i < GetPageCount(); ++i) {
        if (i != index) {
            m_pages[static_cast<std::size_t>(i)]->Show(SW_HIDE);
        }
    }
    m_pages[static_cast<std::size_t>(index)]->Show(SW_SHOW);
    m_active = index;
    // A null stop after the switch means hiding took the focus away; the tab strip gets it.
    if (focusInPage && GetFocusStop().IsNull()) {
        FocusControl(IDC_TABCONTROL);
    }
    Invalidate();
    return true;
}

// Tabs run left to right from the page rect's left edge, each as wide as its title plus 16 pixels,
// from the top margin down to the page's top. With page X 6 and titles measuring 40 and 60: tab 0
// is at x 6 with width 56, and tab 1 is at x 62 with width 76. The loop has no end test because
// the range check above guarantees it reaches index.
gfx::Rect PropertyFrame::GetTabRect(int index) const {
    if (index < 0 || index >= GetPageCount()) {
        return {};
    }
    const int top = GetBaseUnits().ToPixelsY(kMargin);
    int x = m_pageRect.X;
    for (int i = 0;; ++i) {
        const int width = TextPainter::Measure(kFrameFont, m_infos[static_cast<std::size_t>(i)].title).width + 16;
        if (i == index) {
            return {x, top, width, m_pageRect.Y - top};
        }
        x += width;
    }
}

bool PropertyFrame::IsApplyEnabled() const {
    const DialogControl* apply = FindControl(IDC_APPLY);
    return apply != nullptr && apply->enabled;
}

// Only DIRTY enables Apply; nothing here disables it, which is left to ApplyPages.
void PropertyFrame::OnPageStatusChange(com::DWORD flags) {
    if ((flags & PROPPAGESTATUS_DIRTY) != 0) {
        EnableDlgItem(IDC_APPLY, true);
    }
}

// Every dirty page is tried even after one refuses. Apply's state is then recomputed from the
// pages still dirty, so a refusing page keeps Apply enabled.
bool PropertyFrame::ApplyPages() {
    bool applied = true;
    for (const com::ComPtr<IPropertyPage>& page : m_pages) {
        if (page->IsPageDirty() == com::S_OK && page->Apply() != com::S_OK) {
            applied = false;
        }
    }
    const bool anyDirty = std::any_of(m_pages.begin(), m_pages.end(),
                                      [](const auto& page) { return page->IsPageDirty() == com::S_OK; });
    EnableDlgItem(IDC_APPLY, anyDirty);
    return applied;
}

// A refusing page keeps the frame open.
void PropertyFrame::OnOK() {
    if (ApplyPages()) {
        EndDialog(IDOK);
    }
}

void PropertyFrame::OnCommand(int id) {
    // Apply applies the pages and stays open; other ids go to the base Dialog handling.
    if (id == IDC_APPLY) {
        ApplyPages();
        return;
    }
    Dialog::OnCommand(id);
}

// Each page's window is destroyed together with the frame's.
void PropertyFrame::OnDestroyDialog() {
    for (const com::ComPtr<IPropertyPage>& page : m_pages) {
        page->Deactivate();
    }
}

win::LRESULT PropertyFrame::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    // A click on a tab selects it, gives the tab strip the focus and is used up; clicks elsewhere
    // go to Dialog.
    if (message == win::WM_LBUTTONDOWN) {
        const int x = win::LowWordSigned(lParam);
        const int y = win::HighWordSigned(lParam);
        for (int i = 0; i < GetPageCount(); ++i) {
            const gfx::Rect tab = GetTabRect(i);
            if (x >= tab.X && y >= tab.Y && x < tab.X + tab.Width && y < tab.Y + tab.Height) {
                SelectPage(i);
                FocusControl(IDC_TABCONTROL);
                return 0;
            }
        }
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

void PropertyFrame::OnPaint(gfx::Graphics& graphics, const gfx::Rect& invalid) {
    // The base paints first, then the page background and its border, then the tabs over them.
    Dialog::OnPaint(graphics, invalid);
    ControlPainter painter(graphics, invalid);
    const gfx::Rect& page = m_pageRect;
    painter.Fill(page, colors::kWindow);
    painter.Frame({page.X - 1, page.Y - 1, page.Width + 2, page.Height + 2}, colors::kDarkLine);
    for (int i = 0; i < GetPageCount(); ++i) {
        const gfx::Rect tab = GetTabRect(i);
        const bool active = i == m_active;
        // The active tab is one pixel taller, so it covers the page's top border line and joins
        // the page. Inactive tabs start 2 pixels lower and are 2 pixels shorter.
        const gfx::Rect shape = active ? gfx::Rect{tab.X, tab.Y, tab.Width, tab.Height + 1}
                                       : gfx::Rect{tab.X, tab.Y + 2, tab.Width, tab.Height - 2};
        painter.Fill(shape, active ? colors::kFace : colors::kButtonFace);  // the active tab joins its page
        painter.Fill({shape.X, shape.Y, shape.Width, 1}, colors::kDarkLine);
        // On the active tab the side lines stop one pixel short, leaving its bottom open onto the
        // page.
        painter.Fill({shape.X, shape.Y, 1, shape.Height - (active ? 1 : 0)}, colors::kDarkLine);
        painter.Fill({shape.X + shape.Width - 1, shape.Y, 1, shape.Height - (active ? 1 : 0)}, colors::kDarkLine);
        painter.Text(shape, GetPageTitle(i), kFrameFont, colors::kText, kTextCenter | kTextVCenter | kTextSingleLine);
        if (active && IsFocusedStop(IDC_TABCONTROL)) {
            painter.FocusRect({shape.X + 3, shape.Y + 3, shape.Width - 6, shape.Height - 5});
        }
    }
}

void SetPropertyPageFactory(PropertyPageFactory factory) {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    // An empty factory restores CreateRegisteredPage, so Factory() is never left empty.
    Factory() = factory ? std::move(factory) : PropertyPageFactory(CreateRegisteredPage);
}

com::HRESULT OleCreatePropertyFrame(win::Window* owner, int x, int y, const std::string& caption,
                                    com::ULONG objectCount, com::IUnknown** objects, com::ULONG pageCount,
                                    const com::CLSID* pageClsids, com::LCID lcid) {
    // Null arrays are accepted only with a zero count.
    if ((objectCount > 0 && objects == nullptr) || (pageCount > 0 && pageClsids == nullptr)) {
        return com::E_POINTER;
    }
    // The factory is copied under the lock and called outside it, so page creation holds no mutex
    // and a concurrent replacement does not affect this call.
    PropertyPageFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        factory = Factory();
    }
    std::vector<com::ComPtr<IPropertyPage>> pages;
    for (com::ULONG i = 0; i < pageCount && factory; ++i) {
        com::ComPtr<IPropertyPage> page;
        // Pages that fail to be made, or that report S_OK with a null pointer, are skipped; the
        // frame shows the rest.
        if (factory(pageClsids[i], page.ReleaseAndGetAddressOf()) == com::S_OK && page) {
            pages.push_back(std::move(page));
        }
    }
    std::vector<com::IUnknown*> held(objects, objects + objectCount);
    int result = 0;
    {
        // The frame lives only in this block, so it is destroyed and its site detached before the
        // pages are released from it below.
        PropertyFrame frame(caption, pages, held, lcid);
        frame.SetOrigin({x, y});
        result = frame.DoModal(owner);
    }
    // Clearing objects and site makes each page drop its references after the frame is gone.
    for (const com::ComPtr<IPropertyPage>& page : pages) {
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
    }
    // -1 from DoModal becomes E_FAIL; any other result, OK or Cancel, is S_OK.
    return result == -1 ? com::E_FAIL : com::S_OK;
}

}  // namespace kelm::ui
