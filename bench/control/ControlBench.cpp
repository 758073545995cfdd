// The pen control through automation beside the same C++ calls: a property
// get and a method call; and a 240 Hz stroke through the input driver, the
// view and the control, with and without a host sink hearing its events.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "control/CKELMPenCtrl.h"
#include "control/KELMPenControlIds.h"
#include "platform/com/ClassFactory.h"
#include "platform/ink/ScriptedInkSource.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessagePump.h"
#include "platform/win/Window.h"
#include "platform/win/Messages.h"
#include "view/ViewMessages.h"
#include "view/WritingView.h"

namespace {

using namespace kelm;
using namespace kelm::com;

// A host's sink that only counts what it hears.
class CountingSink final : public ComObject<IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT*) noexcept override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) noexcept override {
        heard += params->cArgs;
        return S_OK;
    }
    std::size_t heard = 0;

protected:
    void* FindInterface(REFIID iid) noexcept override {
        if (iid == DIID_DKELMPenControlLibEvents) return static_cast<IDispatch*>(this);
        return ComObject::FindInterface(iid);
    }
};

// A control in place in a window of ours (in memory).
struct Hosted {
    Hosted() {
        parent.CreateTopLevel(640, 480, "bench");
        ClassFactory<CKELMPenCtrl> factory(CLSID_KELMPenCtrl);
        factory.CreateInstance(nullptr, IID_IDispatch, dispatch.ReleaseAndGetVoidAddressOf());
        ComPtr<IOleObject> object;
        dispatch.As(&object);
        const RECT rect{0, 0, 640, 480};
        object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, parent.GetHandle(), &rect);
        control = static_cast<CKELMPenCtrl*>(dispatch.Get());
    }
    win::Window parent;
    ComPtr<IDispatch> dispatch;
    CKELMPenCtrl* control = nullptr;
};

void PropertyGetInvoke(benchmark::State& state) {
    Hosted host;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    for (auto _ : state) {
        VARIANT result;
        host.dispatch->Invoke(dispid::Zoom, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.fltVal);
    }
}
BENCHMARK(PropertyGetInvoke);

void PropertyGetDirect(benchmark::State& state) {
    Hosted host;
    CKELMPenCtrl* control = host.control;
    for (auto _ : state) {
        benchmark::DoNotOptimize(control);
        benchmark::DoNotOptimize(control->GetZoom());
    }
}
BENCHMARK(PropertyGetDirect);

// MapViewToCanvasXY: two integers by reference, read and written back.
void MethodInvoke(benchmark::State& state) {
    Hosted host;
    LONG x = 100;
    LONG y = 80;
    VARIANT args[2];
    args[1].vt = VT_I4 | VT_BYREF;
    args[1].plVal = &x;
    args[0].vt = VT_I4 | VT_BYREF;
    args[0].plVal = &y;
    DISPPARAMS params{args, nullptr, 2, 0};
    for (auto _ : state) {
        x = 100;
        y = 80;
        host.dispatch->Invoke(dispid::MapViewToCanvasXY, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                              nullptr);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(MethodInvoke);

void MethodDirect(benchmark::State& state) {
    Hosted host;
    CKELMPenCtrl* control = host.control;
    LONG x = 100;
    LONG y = 80;
    for (auto _ : state) {
        x = 100;
        y = 80;
        benchmark::DoNotOptimize(control);
        control->MapViewToCanvasXY(&x, &y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(MethodDirect);

// The event path alone: the view's touch report to the control's window,
// handled at once, firing OnTouch; argument 1 has a host sink hear it.
void TouchEvent(benchmark::State& state) {
    Hosted host;
    ComPtr<CountingSink> sink = MakeCom<CountingSink>();
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    if (state.range(0) != 0) {
        ComPtr<IConnectionPointContainer> container;
        host.dispatch.As(&container);
        container->FindConnectionPoint(DIID_DKELMPenControlLibEvents, point.ReleaseAndGetAddressOf());
        point->Advise(sink->GetUnknown(), &cookie);
    }
    const win::WindowHandle hwnd = host.control->GetControlWindow()->GetHandle();
    const win::LPARAM position = PackTouchPosition(120.0f, 80.0f);
    for (auto _ : state) {
        win::SendNotifyMessage(hwnd, WM_PENCTRL_TOUCH_NOTIFY, kTouchMove, position);
    }
    benchmark::DoNotOptimize(sink->heard);
    if (point) {
        point->Unadvise(cookie);
    }
}
BENCHMARK(TouchEvent)->Arg(0)->Arg(1);

// One second of writing at 240 samples a second with the Chinese brush pen,
// a down, 238 moves, an up, from the scripted ink source through the
// collector's thread, the driver's queue, the view's pen and the control's
// OnTouch and OnStrokeFinished. Argument 1 has a host sink hear the events.
void Stroke240Hz(benchmark::State& state) {
    const bool withSink = state.range(0) != 0;
    Hosted host;
    ComPtr<CountingSink> sink = MakeCom<CountingSink>();
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    if (withSink) {
        ComPtr<IConnectionPointContainer> container;
        host.dispatch.As(&container);
        container->FindConnectionPoint(DIID_DKELMPenControlLibEvents, point.ReleaseAndGetAddressOf());
        point->Advise(sink->GetUnknown(), &cookie);
    }
    constexpr int kSamples = 240;
    std::vector<ink::InkSample> samples(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        ink::InkSample& s = samples[static_cast<std::size_t>(i)];
        s.cursorId = 1;
        s.kind = i == 0 ? ink::InkSampleKind::Down
                        : (i == kSamples - 1 ? ink::InkSampleKind::Up : ink::InkSampleKind::Move);
        s.x = 40.0f + 2.2f * static_cast<float>(i);
        s.y = 240.0f + 60.0f * static_cast<float>((i % 48) < 24 ? i % 24 : 24 - i % 24) / 24.0f;
        s.hasPressure = true;
        s.pressure = 300 + (i * 7) % 700;
        s.pressureMinimum = 0;
        s.pressureMaximum = 1023;
        s.timeMs = static_cast<std::uint64_t>(i) * 1000 / 240;
    }
    WritingView* view = host.control->GetView();
    host.control->SelectPen(1);  // the Chinese brush pen
    // The source plays the samples at their times on a clock that moves on
    // by each wait: 240 Hz as the pen sees it, at full speed.
    win::ManualClock clock(1000);
    clock.SetAutoAdvance(true);
    ink::ScriptedInkSource source;
    std::size_t strokes = 0;
    for (auto _ : state) {
        source.Play(host.control->GetControlWindow()->GetHandle(), samples);
        ++strokes;
        win::PumpUntil([&] { return view->ListStrokeIds().size() >= strokes; });
        source.Wait();
        state.PauseTiming();
        if (strokes == 16) {
            view->Clear();
            strokes = 0;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    state.counters["events"] = benchmark::Counter(static_cast<double>(sink->heard));
    if (point) {
        point->Unadvise(cookie);
    }
}
BENCHMARK(Stroke240Hz)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
