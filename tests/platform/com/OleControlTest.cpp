/*
 * Tests TestControl as an OLE host would drive it. The areas covered are property puts through
 * IDispatch, persistence through a stream and a property bag, and in-place activation with its
 * window and message map. They also include drawing into a bitmap and a host releasing the control
 * from inside an event handler. HookSink plays the host's event sink and records each event's
 * DISPID and single SHORT argument. Call builds the DISPPARAMS that Invoke needs, and Advise
 * connects a sink through the control's connection point.
 */
#include <gtest/gtest.h>

#include "tests/platform/com/TestControl.h"

namespace kelm::com {
namespace {

using namespace testing;

// A sink that runs a hook on every event.
class HookSink final : public ComObject<IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT*) noexcept override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) noexcept override {
        // Only an event with exactly one argument records it, read as a SHORT; any other count
        // records 0.
        events.push_back({id, params->cArgs == 1 ? params->rgvarg[0].iVal : SHORT{0}});
        // The hook runs after the event is recorded, so a hook that releases the control still
        // leaves the event in the list.
        if (hook) hook();
        return S_OK;
    }
    std::vector<std::pair<DISPID, SHORT>> events;
    std::function<void()> hook;

protected:
    // Without this answer for kTestControlEventsIid, the control's connection point would not
    // accept the sink.
    void* FindInterface(REFIID iid) noexcept override {
        if (iid == kTestControlEventsIid) return static_cast<IDispatch*>(this);
        return ComObject::FindInterface(iid);
    }
};

// A property put must mark its single value with DISPID_PROPERTYPUT as a named argument, so
// cNamedArgs is 1 only then. args is taken by value so the VARIANTs live until Invoke returns. An
// empty list passes a null rgvarg, and arguments go in as given, which Invoke reads last to first.
HRESULT Call(IDispatch* control, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr) {
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS params{args.empty() ? nullptr : args.data(), put ? &named : nullptr, static_cast<UINT>(args.size()),
                      put ? 1u : 0u};
    return control->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

// EXPECT is used rather than ASSERT because gtest's ASSERT macros can only be used in functions
// returning void.
DWORD Advise(TestControl* control, IUnknown* sink) {
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(control->FindConnectionPoint(kTestControlEventsIid, point.ReleaseAndGetAddressOf()), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
    return cookie;
}

TEST(OleControl, PropertiesMarkTheStateModifiedAndPersistThroughAStream) {
    ComPtr<TestControl> control = MakeCom<TestControl>();
    EXPECT_EQ(control->IsDirty(), S_FALSE);
    // DISPID 1 is the property read back later as GetValue(); putting 41 must mark the control
    // dirty.
    EXPECT_EQ(Call(control.Get(), 1, DISPATCH_PROPERTYPUT, {Variant(LONG{41})}), S_OK);
    EXPECT_EQ(control->IsDirty(), S_OK);
    RECT rect{0, 0, 64, 32};
    // The saved data carries an extent as well as the value, so one is set before saving.
    control->SetObjectRects(&rect, &rect);

    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(control->Save(stream.Get(), TRUE), S_OK);
    EXPECT_EQ(control->IsDirty(), S_FALSE);
    ULONGLONG size = 0;
    // GetSizeMax must equal exactly what Save wrote, checked against the stream's size: 4 + 4 * 4
    // = 20 bytes.
    control->GetSizeMax(&size);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(stat.cbSize, size);
    EXPECT_EQ(size, 4u + 4 * 4);  // count, version, value, extent x and y

    ComPtr<TestControl> copy = MakeCom<TestControl>();
    // Load reads from the current position, so the stream is rewound past what Save wrote.
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(copy->Load(stream.Get()), S_OK);
    EXPECT_EQ(copy->GetValue(), 41);
    EXPECT_EQ(copy->version, 0x10000u);

    // A damaged stream is refused and changes nothing.
    ComPtr<IStream> shortStream;
    CreateStreamOnHGlobal(nullptr, TRUE, shortStream.ReleaseAndGetAddressOf());
    // Eight bytes, shorter than the 20 a full save writes, so Load must stop partway. The value
    // staying 41 shows a partial read is not applied.
    const BYTE truncated[] = {3, 0, 0, 0, 0, 0, 1, 0};
    shortStream->Write(truncated, sizeof truncated, nullptr);
    shortStream->Seek(0, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(copy->Load(shortStream.Get()), E_FAIL);
    EXPECT_EQ(copy->GetValue(), 41);

    // InitNew resets to the default value 7.
    EXPECT_EQ(copy->InitNew(), S_OK);
    EXPECT_EQ(copy->GetValue(), 7);
}

TEST(OleControl, PersistsThroughAPropertyBag) {
    ComPtr<TestControl> control = MakeCom<TestControl>();
    control->SetValue(-5);
    ComPtr<TestBag> bag = MakeCom<TestBag>();
    // The arguments are clear-dirty and save-all-properties. The bag then holds _Version and Value
    // as VT_I4 numbers, read through lVal.
    ASSERT_EQ(control->Save(bag.Get(), TRUE, TRUE), S_OK);
    EXPECT_EQ(bag->values[u"_Version"].lVal, 0x10000);
    EXPECT_EQ(bag->values[u"Value"].lVal, -5);

    // Bags hold text as often as numbers; a missing value takes its default.
    bag->values[u"Value"] = Variant("12");
    // The value is now text and the version entry is gone. Load must convert "12" to 12 and fall
    // back to the default version 0x10000.
    bag->values.erase(u"_Version");
    ComPtr<TestControl> loaded = MakeCom<TestControl>();
    ASSERT_EQ(loaded->Load(bag.Get(), nullptr), S_OK);
    EXPECT_EQ(loaded->GetValue(), 12);
    EXPECT_EQ(loaded->version, 0x10000u);
}

TEST(OleControl, InPlaceActivationMakesTheWindowAndSizesIt) {
    ComPtr<TestControl> control = MakeCom<TestControl>();
    ComPtr<TestSite> site = MakeCom<TestSite>();
    // Locale() reflects the site just set.
    ASSERT_EQ(control->SetClientSite(site.Get()), S_OK);
    EXPECT_EQ(control->Locale(), 0x804);
    // With no rect passed, activation must still create the window under HWND{7, 1}. The window
    // gets WM_CREATE then WM_SIZE, with a 200 by 100 size, and the site sees one activation.
    ASSERT_EQ(control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, HWND{}, nullptr), S_OK);
    ASSERT_NE(control->GetControlWindow(), nullptr);
    EXPECT_EQ(control->GetControlWindow()->Parent(), (HWND{7, 1}));
    EXPECT_EQ(control->messages, (std::vector<win::UINT>{WM_CREATE, WM_SIZE}));
    EXPECT_EQ(control->width, 200);
    EXPECT_EQ(control->height, 100);
    EXPECT_EQ(site->activations, 1);

    HWND window{};
    EXPECT_EQ(control->GetWindow(&window), S_OK);
    EXPECT_FALSE(window.IsNull());
    const RECT larger{0, 0, 320, 240};
    // Changing the rects while active resizes the control to 320 by 240.
    control->SetObjectRects(&larger, &larger);
    EXPECT_EQ(control->width, 320);
    EXPECT_EQ(control->height, 240);

    // Messages sent to the window reach the control's message map.
    win::SendMessage(window, kPingMessage, 3, 0);
    // The last message seen is the ping, so SendMessage reached the control's map.
    EXPECT_EQ(control->messages.back(), kPingMessage);

    // Deactivation drops the window and tells the site exactly once.
    EXPECT_EQ(control->InPlaceDeactivate(), S_OK);
    EXPECT_EQ(control->GetControlWindow(), nullptr);
    EXPECT_EQ(site->deactivations, 1);

    EXPECT_EQ(control->DoVerb(OLEIVERB_PROPERTIES, nullptr, HWND{}, nullptr), S_OK);
    EXPECT_EQ(control->propertiesShown, 1);
    DWORD status = 0;
    control->GetMiscStatus(DVASPECT_CONTENT, &status);
    EXPECT_EQ(status, 0x20191u);
}

TEST(OleControl, AFailedCreateLeavesNoWindow) {
    ComPtr<TestControl> control = MakeCom<TestControl>();
    // A failing WM_CREATE aborts activation with E_FAIL. No WM_SIZE follows, and no window is
    // kept.
    control->failCreate = true;
    const RECT rect{0, 0, 10, 10};
    EXPECT_EQ(control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, HWND{}, &rect), E_FAIL);
    EXPECT_EQ(control->GetControlWindow(), nullptr);
    EXPECT_EQ(control->messages, std::vector<win::UINT>{WM_CREATE});
}

TEST(OleControl, DrawsIntoACallersBitmapWithinTheBounds) {
    ComPtr<TestControl> control = MakeCom<TestControl>();
    std::unique_ptr<gfx::Bitmap> bitmap = gfx::Bitmap::Create(8, 8);
    // Draw must fill only the bounds, left and top inclusive, right and bottom exclusive. For {2,
    // 3, 6, 5} that is x 2 to 5 and y 3 to 4, eight pixels; every other pixel stays 0.
    const RECT bounds{2, 3, 6, 5};
    ASSERT_EQ(control->Draw(DVASPECT_CONTENT, bitmap.get(), &bounds), S_OK);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            gfx::ARGB pixel = 0;
            bitmap->GetPixel(x, y, &pixel);
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
            EXPECT_EQ(pixel, inside ? 0xFFFF0000u : 0u) << x << "," << y;
        }
    }
    // A zero-width rect (left equals right) is refused with E_INVALIDARG.
    const RECT empty{2, 2, 2, 9};
    EXPECT_EQ(control->Draw(DVASPECT_CONTENT, bitmap.get(), &empty), E_INVALIDARG);
}

TEST(OleControl, AHostMayReleaseTheControlInsideAnEventHandler) {
    const int before = TestControl::alive;
    ComPtr<TestControl> control = MakeCom<TestControl>();
    ComPtr<HookSink> sink = MakeCom<HookSink>();
    Advise(control.Get(), sink.Get());
    sink->hook = [&] { control.Reset(); };
    // A raw pointer, because the hook empties control while Invoke is still running on it.
    TestControl* raw = control.Get();
    // Through Invoke: the call completes on a live control.
    EXPECT_EQ(Call(raw, 2, DISPATCH_METHOD, {Variant(SHORT{5})}), S_OK);
    // alive back at its starting count shows the control was destroyed once the call unwound.
    // Method DISPID 2 fired event 301 carrying the argument 5.
    EXPECT_EQ(TestControl::alive, before);
    EXPECT_EQ(sink->events, (std::vector<std::pair<DISPID, SHORT>>{{301, 5}}));
    // The destructor's attempt to fire was refused.
    EXPECT_EQ(TestControl::destructorFire, E_UNEXPECTED);
    // No event beyond the first was delivered.
    EXPECT_EQ(sink->events.size(), 1u);
}

TEST(OleControl, AHostMayReleaseTheControlFromAWindowMessageEvent) {
    const int before = TestControl::alive;
    ComPtr<TestControl> control = MakeCom<TestControl>();
    const RECT rect{0, 0, 10, 10};
    // The same release as above, but the event is fired from the window's handler for
    // kPingMessage, so the last reference goes while a window message is being handled.
    ASSERT_EQ(control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, HWND{}, &rect), S_OK);
    ComPtr<HookSink> sink = MakeCom<HookSink>();
    Advise(control.Get(), sink.Get());
    sink->hook = [&] { control.Reset(); };
    HWND window{};
    control->GetWindow(&window);
    // The ping fires one event whose hook drops the only reference; the control must be gone once
    // SendMessage returns.
    win::SendMessage(window, kPingMessage, 9, 0);
    EXPECT_EQ(TestControl::alive, before);
    EXPECT_EQ(sink->events.size(), 1u);
}

}  // namespace
}  // namespace kelm::com
