/*
 * Provides a test OLE control together with the two host-side objects it talks to. TestControl
 * exposes a Value property, a Ping method that fires OnPing and a Locale method that reads the
 * site's ambient locale. It records window messages, size, property-page calls and the persisted
 * version in public fields for tests to inspect. TestSite answers with a fixed parent window, a
 * fixed rectangle and, through Invoke, only the ambient locale. TestBag keeps written properties
 * in a map so a save can be read back through DoPropExchange.
 */
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "platform/com/OleControl.h"
#include "platform/gfx/Brushes.h"

namespace kelm::com::testing {

inline constexpr CLSID kTestControlClsid = MakeGuid("{5C1D2E3F-4A5B-4C6D-8E7F-901A2B3C4D5E}");
inline constexpr IID kTestControlDispIid = MakeGuid("{5C1D2E40-4A5B-4C6D-8E7F-901A2B3C4D5E}");
inline constexpr IID kTestControlEventsIid = MakeGuid("{5C1D2E41-4A5B-4C6D-8E7F-901A2B3C4D5E}");
// DISPID 301 with one SHORT argument; both Ping and the destructor fire it.
inline const Event<SHORT> kOnPing{301, "OnPing", {"code"}};
// A private message that WindowProc turns into a Ping carrying its wParam.
inline constexpr win::UINT kPingMessage = win::WM_USER + 1;

// A control on the framework, recording what reaches it.
class TestControl final : public COleControl {
public:
    // alive rises with each construction and falls with each destruction, so tests can check that
    // every control was freed.
    TestControl() : COleControl(Map(), Events(), kTestControlClsid, 0x20191) { ++alive; }
    ~TestControl() override {
        // The FireEvent result goes into a static because the object is gone by the time a test
        // reads it.
        --alive;
        // Events are not fired from a destructor.
        destructorFire = FireEvent(kOnPing, SHORT{-1});
    }

    LONG GetValue() const { return m_value; }
    void SetValue(LONG value) {
        m_value = value;
        SetModifiedFlag();
    }
    void Ping(SHORT code) { FireEvent(kOnPing, code); }
    // Reads the ambient locale from the site; under TestSite this is 0x804.
    LONG Locale() { return static_cast<LONG>(AmbientLocaleID()); }

    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        // Recorded first, so every message appears here, including a WM_CREATE that fails.
        messages.push_back(message);
        // Returning -1 from WM_CREATE makes window creation fail. WM_CREATE returns here and never
        // reaches the base class.
        if (message == WM_CREATE) return failCreate ? -1 : 0;
        if (message == WM_SIZE) {
            // WM_SIZE packs the width in the low 16 bits and the height in the high 16: lParam
            // 0x00780064 gives width 100 and height 120.
            width = static_cast<int>(lParam & 0xFFFF);
            height = static_cast<int>((lParam >> 16) & 0xFFFF);
        }
        // Ping's code is wParam cut to 16 bits, so 0x10005 pings with 5. When the control survives
        // the handler, the message is recorded a second time and so appears twice in messages.
        if (message == kPingMessage) {
            Ping(static_cast<SHORT>(wParam));
            // Still usable after a handler released the control.
            messages.push_back(message);
        }
        return COleControl::WindowProc(message, wParam, lParam);
    }

    // Value is DISPID 1, Ping is 2 and Locale is 3.
    static const DispatchMap<TestControl>& Map() {
        static const DispatchMap<TestControl> map(kTestControlDispIid, "_DTestControl",
                                                  {
                                                      Property<&TestControl::GetValue, &TestControl::SetValue>(1, "Value"),
                                                      Method<&TestControl::Ping>(2, "Ping", {"code"}),
                                                      Method<&TestControl::Locale>(3, "Locale"),
                                                  });
        return map;
    }
    static const MemberTable& Events() {
        // The outgoing interface lists only OnPing.
        static const MemberTable table(kTestControlEventsIid, "_DTestControlEvents", {kOnPing.Info()});
        return table;
    }

    // Static, so shared by all instances across tests.
    static inline int alive = 0;
    static inline HRESULT destructorFire = S_OK;
    std::vector<win::UINT> messages;
    bool failCreate = false;
    int width = 0;
    int height = 0;
    int propertiesShown = 0;
    // Set from LoadedVersion during each DoPropExchange.
    DWORD version = 0;

protected:
    void OnDraw(gfx::Graphics& graphics, const RECT& bounds, const RECT&) override {
        // Fills from the origin to bounds.right and bounds.bottom, ignoring bounds.left and
        // bounds.top.
        gfx::SolidBrush red(0xFFFF0000);
        graphics.FillRectangle(red, 0, 0, static_cast<int>(bounds.right), static_cast<int>(bounds.bottom));
    }
    void DoPropExchange(PropExchange& px) override {
        // Must come before LoadedVersion is read, so version reflects the exchange just done.
        ExchangeVersion(px, 0x10000);
        version = LoadedVersion();
        // 7 is the default handed to the exchange, the same as m_value's initial value.
        px.ExchangeLong("Value", &m_value, 7);
        // The base class exchanges its own properties after Value.
        COleControl::DoPropExchange(px);
    }
    HRESULT OnProperties() override {
        ++propertiesShown;
        return S_OK;
    }

private:
    LONG m_value = 7;
};

// A host's site: a parent window, the control's rectangle, the locale.
class TestSite final : public ComObject<IOleClientSite, IOleInPlaceSite, IDispatch> {
public:
    // Always reports the same parent handle, so tests can compare it.
    HRESULT GetWindow(HWND* parent) noexcept override {
        *parent = HWND{7, 1};
        return S_OK;
    }
    // A fixed rectangle, 200 wide and 100 high, at (10, 20).
    HRESULT GetWindowContext(RECT* position) noexcept override {
        *position = RECT{10, 20, 210, 120};
        return S_OK;
    }
    // Activations and deactivations are counted separately, so tests can check that they pair up.
    HRESULT OnInPlaceActivate() noexcept override {
        ++activations;
        return S_OK;
    }
    HRESULT OnInPlaceDeactivate() noexcept override {
        ++deactivations;
        return S_OK;
    }
    // No type information or name lookup is offered; only Invoke is served.
    HRESULT GetTypeInfoCount(UINT*) noexcept override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) noexcept override {
        // Any other DISPID reports DISP_E_MEMBERNOTFOUND, so every other ambient property looks
        // absent.
        if (id != DISPID_AMBIENT_LOCALEID) return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_I4;
        result->lVal = 0x804;
        return S_OK;
    }
    int activations = 0;
    int deactivations = 0;
};

// A property bag over a map.
class TestBag final : public ComObject<IPropertyBag> {
public:
    // A name never written gives E_INVALIDARG; otherwise the stored value is copied into the
    // caller's VARIANT.
    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) noexcept override {
        const auto it = values.find(name);
        if (it == values.end()) return E_INVALIDARG;
        return VariantCopy(value, &it->second);
    }
    HRESULT Write(LPCOLESTR name, VARIANT* value) noexcept override {
        // operator[] inserts an empty Variant for a new name, and the copy then overwrites it;
        // writing a name again replaces the old value.
        return VariantCopy(&values[name], value);
    }
    // Keys compare exactly, so names are case-sensitive.
    std::map<std::u16string, Variant> values;
};

}  // namespace kelm::com::testing
