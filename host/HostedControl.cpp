/*
 * Creates a pen control through the module's class factory, connects an event sink to its
 * connection point and activates it in place in a parent window. Later it resizes, draws and tears
 * down the control through its OLE interfaces. Create runs these steps in order, and a failing
 * step returns null with a message, destroying the partly built control. EventSink puts event
 * arguments in call order and calls the host's handler until Detach clears it. A small table maps
 * event DISPIDs to names in both directions.
 */
#include "host/HostedControl.h"

#include <strings.h>

#include "control/KELMPenControlIds.h"
#include "host/ControlModule.h"
#include "host/JsVariant.h"
#include "platform/com/ComObject.h"
#include "platform/com/OleInterfaces.h"
#include "platform/gfx/Bitmap.h"

namespace kelm::host {

using namespace com;

// The host's side of _DKELMPenControlLibEvents. It outlives nothing: the
// control it listens to may keep it past the host's use, so the handler is
// dropped when the host lets go.
class EventSink final : public ComObject<IDispatch> {
public:
    explicit EventSink(HostedControl::EventHandler handler) : m_handler(std::move(handler)) {}
    void Detach() { m_handler = nullptr; }

    HRESULT GetTypeInfoCount(UINT* count) noexcept override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) noexcept override {
        // After Detach, events are accepted and dropped, because the control may still hold the
        // sink and call it.
        if (!m_handler) return S_OK;
        if (params == nullptr || (params->cArgs > 0 && params->rgvarg == nullptr)) return E_INVALIDARG;
        try {
            std::vector<Variant> args(params->cArgs);
            // DISPPARAMS lists arguments last first, so with three arguments rgvarg[2] becomes
            // args[0]. VariantCopyInd also unwraps by-reference values.
            for (UINT i = 0; i < params->cArgs; ++i) VariantCopyInd(&args[i], &params->rgvarg[params->cArgs - 1 - i]);
            // The handler may release the control and with it this sink.
            const ComPtr<IUnknown> keep(GetUnknown());
            // The handler is copied so that a Detach during the call cannot destroy the function
            // while it runs.
            const HostedControl::EventHandler handler = m_handler;
            handler(id, args);
        } catch (...) {
            // No exception may cross the COM boundary, so any failure, allocation included,
            // becomes E_UNEXPECTED.
            return E_UNEXPECTED;
        }
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) noexcept override {
        // A QueryInterface for the events interface finds this sink as its IDispatch.
        if (iid == DIID_DKELMPenControlLibEvents) return static_cast<IDispatch*>(this);
        return ComObject::FindInterface(iid);
    }

private:
    HostedControl::EventHandler m_handler;
};

std::unique_ptr<HostedControl> HostedControl::Create(win::WindowHandle parent, int width, int height,
                                                     EventHandler onEvent, std::string* message) {
    std::unique_ptr<HostedControl> control(new HostedControl());
    control->m_width = width;
    control->m_height = height;
    ComPtr<IClassFactory> factory;
    HRESULT hr = ControlModule::GetClassFactory(factory.ReleaseAndGetAddressOf(), message);
    if (FAILED(hr)) return nullptr;
    hr = factory->CreateInstance(nullptr, IID_IDispatch, control->m_dispatch.ReleaseAndGetVoidAddressOf());
    if (FAILED(hr)) {
        *message = std::string("cannot create ") + kKELMPenCtrlProgId + ": " + HResultText(hr);
        return nullptr;
    }
    control->m_sink = MakeCom<EventSink>(std::move(onEvent));
    ComPtr<IConnectionPointContainer> container;
    // The chain stops at the first failing step, and hr then holds that step's code for the
    // message.
    if (control->m_sink == nullptr || FAILED(hr = control->m_dispatch.As(&container)) ||
        FAILED(hr = container->FindConnectionPoint(DIID_DKELMPenControlLibEvents,
                                                   control->m_point.ReleaseAndGetAddressOf())) ||
        FAILED(hr = control->m_point->Advise(control->m_sink->GetUnknown(), &control->m_cookie))) {
        *message = "cannot connect to the control's events: " + HResultText(hr);
        return nullptr;
    }
    ComPtr<IOleObject> object;
    const RECT rect{0, 0, width, height};
    // In-place activation gives the control its own window inside parent, sized to rect; GetWindow
    // and SetSize work on that window later.
    if (FAILED(hr = control->m_dispatch.As(&object)) ||
        FAILED(hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, parent, &rect))) {
        *message = "cannot activate the control: " + HResultText(hr);
        return nullptr;
    }
    return control;
}

HostedControl::~HostedControl() {
    // The sink is detached before Unadvise, so no event can reach the handler while the control is
    // being released.
    if (m_sink) m_sink->Detach();
    if (m_point) m_point->Unadvise(m_cookie);
    m_point = nullptr;
    // No Close first: the control takes its input off its window before the
    // window goes only when it is destroyed whole.
    m_dispatch = nullptr;
    m_sink = nullptr;
}

win::WindowHandle HostedControl::GetWindow() const {
    ComPtr<IOleInPlaceObject> inPlace;
    HWND hwnd{};
    // A missing control or in-place object gives a null handle.
    if (m_dispatch && SUCCEEDED(m_dispatch.As(&inPlace))) inPlace->GetWindow(&hwnd);
    return hwnd;
}

void HostedControl::SetSize(int width, int height) {
    ComPtr<IOleInPlaceObject> inPlace;
    const RECT rect{0, 0, width, height};
    // A non-positive size or a refused SetObjectRects leaves the remembered size unchanged, so
    // Draw keeps the last size the control accepted.
    if (width <= 0 || height <= 0 || !m_dispatch || FAILED(m_dispatch.As(&inPlace)) ||
        FAILED(inPlace->SetObjectRects(&rect, &rect))) {
        return;
    }
    m_width = width;
    m_height = height;
}

std::unique_ptr<gfx::Bitmap> HostedControl::Draw() const {
    ComPtr<IViewObject> view;
    if (!m_dispatch || FAILED(m_dispatch.As(&view))) return nullptr;
    // The bitmap is sized by the size Create set or the last successful SetSize set.
    std::unique_ptr<gfx::Bitmap> bitmap = gfx::Bitmap::Create(m_width, m_height);
    const RECT bounds{0, 0, m_width, m_height};
    if (bitmap == nullptr || FAILED(view->Draw(DVASPECT_CONTENT, bitmap.get(), &bounds))) return nullptr;
    return bitmap;
}

namespace {

struct EventNameEntry {
    DISPID id;
    const char* name;
};
constexpr EventNameEntry kEventNames[] = {
    {dispid::OnTouch, "OnTouch"},
    {dispid::OnTrackPlayStatusChanged, "OnTrackPlayStatusChanged"},
    {dispid::OnTrackPlayProgressChanged, "OnTrackPlayProgressChanged"},
    {dispid::OnStrokeFinished, "OnStrokeFinished"},
};

}  // namespace

const char* EventName(DISPID id) {
    for (const EventNameEntry& e : kEventNames) {
        if (e.id == id) return e.name;
    }
    return nullptr;
}

DISPID EventId(const std::string& name) {
    for (const EventNameEntry& e : kEventNames) {
        // Names match without regard to case, so "ontouch" finds OnTouch; an unknown name gives
        // DISPID_UNKNOWN.
        if (::strcasecmp(e.name, name.c_str()) == 0) return e.id;
    }
    return DISPID_UNKNOWN;
}

}  // namespace kelm::host
