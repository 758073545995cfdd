#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "control/CKELMPenCtrl.h"
#include "control/KELMPenControlIds.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/SafeArray.h"
#include "platform/ink/InkSample.h"
#include "platform/ink/ScriptedInkSource.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessagePump.h"
#include "platform/win/Window.h"
#include "recording/playback/PenTrackPlayer.h"
#include "view/WritingView.h"

namespace kelm::testing {

using namespace com;

// One event as the host heard it: the DISPID and the arguments in order.
struct HeardEvent {
    DISPID id;
    std::vector<Variant> args;
};

// The host's event sink for _DKELMPenControlLibEvents.
class EventSink final : public ComObject<IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT*) noexcept override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) noexcept override {
        HeardEvent heard{id, {}};
        for (UINT i = params->cArgs; i > 0; --i) {
            heard.args.emplace_back();
            VariantCopy(&heard.args.back(), &params->rgvarg[i - 1]);
        }
        events.push_back(std::move(heard));
        if (onEvent) {
            onEvent(events.back());
        }
        return S_OK;
    }

    std::vector<DISPID> Ids() const {
        std::vector<DISPID> ids;
        for (const HeardEvent& e : events) {
            ids.push_back(e.id);
        }
        return ids;
    }
    std::vector<HeardEvent> events;
    std::function<void(const HeardEvent&)> onEvent;

protected:
    void* FindInterface(REFIID iid) noexcept override {
        if (iid == DIID_DKELMPenControlLibEvents) return static_cast<IDispatch*>(this);
        return ComObject::FindInterface(iid);
    }
};

// A host of the control: makes it through the class factory and speaks to
// it through IDispatch, IOleObject and its connection point only.
class ControlHost {
public:
    ControlHost() {
        ClassFactory<CKELMPenCtrl> factory(CLSID_KELMPenCtrl);
        EXPECT_EQ(factory.CreateInstance(nullptr, IID_IDispatch, dispatch.ReleaseAndGetVoidAddressOf()), S_OK);
        sink = MakeCom<EventSink>();
        ComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(dispatch.As(&container), S_OK);
        EXPECT_EQ(container->FindConnectionPoint(DIID_DKELMPenControlLibEvents, point.ReleaseAndGetAddressOf()),
                  S_OK);
        EXPECT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
    }
    ~ControlHost() {
        if (point) {
            point->Unadvise(cookie);
        }
        point = nullptr;
        dispatch = nullptr;
        parent.reset();
    }

    // In-place activation in a window of ours (in memory) of that size.
    void Activate(int width = 400, int height = 300) {
        parent = std::make_unique<win::Window>();
        ASSERT_TRUE(parent->CreateTopLevel(width, height, "host"));
        ComPtr<IOleObject> object;
        ASSERT_EQ(dispatch.As(&object), S_OK);
        const RECT rect{0, 0, width, height};
        ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, parent->GetHandle(), &rect), S_OK);
    }
    HWND ControlWindowHandle() const {
        ComPtr<IOleInPlaceObject> inPlace;
        HWND hwnd{};
        if (SUCCEEDED(dispatch.As(&inPlace))) {
            inPlace->GetWindow(&hwnd);
        }
        return hwnd;
    }

    HRESULT Invoke(DISPID id, WORD flags, std::vector<Variant> args, VARIANT* result = nullptr,
                   EXCEPINFO* excepInfo = nullptr) {
        // COM passes the last argument first.
        std::vector<VARIANT> reversed;
        for (auto it = args.rbegin(); it != args.rend(); ++it) {
            reversed.push_back(*it);
        }
        DISPID named = DISPID_PROPERTYPUT;
        const bool put = flags == DISPATCH_PROPERTYPUT;
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), put ? &named : nullptr,
                          static_cast<UINT>(reversed.size()), put ? 1u : 0u};
        return dispatch->Invoke(id, IID_NULL, 0, flags, &params, result, excepInfo, nullptr);
    }
    Variant Get(DISPID id) {
        Variant result;
        EXPECT_EQ(Invoke(id, DISPATCH_PROPERTYGET, {}, &result), S_OK) << "get " << id;
        return result;
    }
    HRESULT Put(DISPID id, Variant value) { return Invoke(id, DISPATCH_PROPERTYPUT, {std::move(value)}); }
    Variant Call(DISPID id, std::vector<Variant> args = {}) {
        Variant result;
        EXPECT_EQ(Invoke(id, DISPATCH_METHOD, std::move(args), &result), S_OK) << "call " << id;
        return result;
    }
    // MapViewToCanvasXY or MapCanvasToViewXY on the caller's integers.
    void MapPoint(DISPID which, LONG* x, LONG* y) {
        Variant byRefX;
        byRefX.vt = VT_I4 | VT_BYREF;
        byRefX.plVal = x;
        Variant byRefY;
        byRefY.vt = VT_I4 | VT_BYREF;
        byRefY.plVal = y;
        Call(which, {byRefX, byRefY});
    }
    bool IsDirty() {
        ComPtr<IPersistStreamInit> persist;
        EXPECT_EQ(dispatch.As(&persist), S_OK);
        return persist->IsDirty() == S_OK;
    }
    void ClearDirty() {
        ComPtr<IPersistStreamInit> persist;
        EXPECT_EQ(dispatch.As(&persist), S_OK);
        persist->InitNew();
    }

    ComPtr<IDispatch> dispatch;
    ComPtr<EventSink> sink;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    std::unique_ptr<win::Window> parent;
};

inline LONG AsLong(const Variant& v) {
    Variant x;
    EXPECT_EQ(VariantChangeType(&x, &v, 0, VT_I4), S_OK);
    return x.lVal;
}
inline ULONG AsULong(const Variant& v) {
    Variant x;
    EXPECT_EQ(VariantChangeType(&x, &v, 0, VT_UI4), S_OK);
    return x.ulVal;
}
inline double AsDouble(const Variant& v) {
    Variant x;
    EXPECT_EQ(VariantChangeType(&x, &v, 0, VT_R8), S_OK);
    return x.dblVal;
}
inline std::string AsText(const Variant& v) {
    EXPECT_EQ(v.vt, VT_BSTR);
    return v.vt == VT_BSTR ? Utf8FromBstr(v.bstrVal) : std::string();
}

inline ink::InkSample Sample(ink::InkSampleKind kind, float x, float y) {
    ink::InkSample s;
    s.cursorId = 1;
    s.kind = kind;
    s.x = x;
    s.y = y;
    return s;
}

inline std::size_t TouchCount(const EventSink& sink) {
    std::size_t n = 0;
    for (const HeardEvent& e : sink.events) {
        n += e.id == dispid::OnTouch ? 1 : 0;
    }
    return n;
}

// Samples through the control's input driver, one report each; waits until
// the host has heard every touch.
inline void Feed(ControlHost& host, std::vector<ink::InkSample> samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i].timeMs = i;
    }
    const std::size_t expected = TouchCount(*host.sink) + samples.size();
    ASSERT_EQ(ink::ScriptedInkSource::FeedNow(host.ControlWindowHandle(), samples), 0u);
    ASSERT_TRUE(win::PumpUntil([&] { return TouchCount(*host.sink) >= expected; }));
    win::PumpMessages();
}

// A straight stroke from (x0, y0) to (x1, y1) (view pixels) through the
// control's input driver.
inline void DrawLine(ControlHost& host, float x0, float y0, float x1, float y1, int moves = 4) {
    std::vector<ink::InkSample> samples{Sample(ink::InkSampleKind::Down, x0, y0)};
    for (int i = 1; i <= moves; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(moves);
        samples.push_back(Sample(ink::InkSampleKind::Move, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t));
    }
    samples.push_back(Sample(ink::InkSampleKind::Up, x1, y1));
    Feed(host, std::move(samples));
}

// A stroke from (x0, y0) to (x1, y1) through the input driver, one sample
// every 15 ms on the test's clock, as a pen moved at a steady pace gives
// them; with a pressure of 0..1023, or none (-1).
inline void DrawTimedLine(ControlHost& host, win::ManualClock& clock, int pressure, float x0, float y0, float x1,
                          float y1, int moves = 12) {
    for (int i = 0; i <= moves + 1; ++i) {
        const float t = static_cast<float>(std::min(i, moves)) / static_cast<float>(moves);
        const ink::InkSampleKind kind =
            i == 0 ? ink::InkSampleKind::Down : (i > moves ? ink::InkSampleKind::Up : ink::InkSampleKind::Move);
        ink::InkSample sample = Sample(kind, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
        if (pressure >= 0) {
            sample.hasPressure = true;
            sample.pressure = pressure;
            sample.pressureMaximum = 1023;
        }
        const std::size_t expected = TouchCount(*host.sink) + 1;
        ASSERT_EQ(ink::ScriptedInkSource::FeedNow(host.ControlWindowHandle(), std::vector<ink::InkSample>{sample}),
                  0u);
        ASSERT_TRUE(win::PumpUntil([&] { return TouchCount(*host.sink) >= expected; }));
        clock.Advance(15);
    }
}

// Two strokes a second apart on the test's clock: a track whose playback
// waits between them, so a test can act while it plays.
inline void DrawTwoStrokesASecondApart(ControlHost& host, win::ManualClock& clock) {
    DrawLine(host, 50, 60, 250, 60, 8);
    clock.Advance(1000);
    DrawLine(host, 50, 160, 250, 160, 8);
}

// Ticks the test's clock until the control's playback has ended (at most
// 2000 ticks), then delivers what it posted.
inline void PlayToTheEnd(ControlHost& host, win::ManualClock& clock) {
    PenTrackPlayer* player = static_cast<CKELMPenCtrl*>(host.dispatch.Get())->GetView()->GetPlayer();
    for (int i = 0; i < 2000 && player->GetLastWorkerResult() < 0; ++i) {
        clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
        win::PumpMessages();
    }
    win::PumpMessages();
}

// SavePicture of the whole view: the bytes, or nothing when it failed.
inline std::vector<std::uint8_t> SavePicture(ControlHost& host, SHORT type, LONG options) {
    Variant out;
    Variant outRef;
    outRef.vt = VT_VARIANT | VT_BYREF;
    outRef.pvarVal = &out;
    const Variant saved = host.Call(dispid::SavePicture, {Variant(LONG{0}), Variant(LONG{0}), Variant(LONG{0}),
                                                          Variant(LONG{0}), Variant(type), Variant(options), outRef});
    outRef.vt = VT_EMPTY;
    if (saved.boolVal != VARIANT_TRUE) {
        return {};
    }
    EXPECT_EQ(out.vt, VT_ARRAY | VT_UI1);
    LONG lower = -1;
    LONG upper = -1;
    SafeArrayGetLBound(out.parray, 1, &lower);
    SafeArrayGetUBound(out.parray, 1, &upper);
    EXPECT_EQ(lower, 0);
    void* data = nullptr;
    SafeArrayAccessData(out.parray, &data);
    const auto* first = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> bytes(first, first + (upper - lower + 1));
    SafeArrayUnaccessData(out.parray);
    return bytes;
}

// The first argument of each event of the kind the host heard, in order: the
// status or progress of a playback.
inline std::vector<SHORT> ShortsHeard(const EventSink& sink, DISPID event) {
    std::vector<SHORT> shorts;
    for (const HeardEvent& e : sink.events) {
        if (e.id == event) shorts.push_back(e.args[0].iVal);
    }
    return shorts;
}

}  // namespace kelm::testing
