// The control's COM surface as a generic host reaches it: the interfaces it
// answers through QueryInterface, and its refusal of other threads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/TaskMemory.h"
#include "platform/com/TypeInfo.h"
#include "tests/control/ControlHost.h"

namespace kelm {
namespace {

using namespace testing;
namespace id = dispid;

// The control hands back a CAUUID it fills itself: cElems starts at 99 so the check for 2 proves
// GetPages overwrote it rather than leaving the caller's value.
TEST(CKELMPenCtrl, NamesItsPropertyPagesThroughSpecifyPropertyPages) {
    ControlHost host;
    ComPtr<ISpecifyPropertyPages> specify;
    ASSERT_EQ(host.dispatch.As(&specify), S_OK);
    CAUUID pages{99, nullptr};
    ASSERT_EQ(specify->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 2u);
    ASSERT_NE(pages.pElems, nullptr);
    EXPECT_EQ(pages.pElems[0], CLSID_KELMPenPropPage);
    EXPECT_EQ(pages.pElems[1], CLSID_KELMPenPropActionPage);
    // The control allocated pElems, and the caller owns it from here, so it is freed with the task
    // allocator.
    CoTaskMemFree(pages.pElems);
    // A null output pointer is answered with E_POINTER, not dereferenced.
    EXPECT_EQ(specify->GetPages(nullptr), E_POINTER);
}

TEST(CKELMPenCtrl, EnumeratesItsOneConnectionPoint) {
    ControlHost host;
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(host.dispatch.As(&container), S_OK);
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_NE(points, nullptr);

    IConnectionPoint* got[2] = {nullptr, nullptr};
    // fetched starts at 9 so the check below shows Next really wrote the count.
    ULONG fetched = 9;
    // Asking for two when only one exists gives S_FALSE with one fetched, which pins the
    // enumerator to exactly one connection point.
    EXPECT_EQ(points->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    // Next returned the point with a reference already added; Adopt takes over that reference
    // without adding another, so it is released once when point goes away.
    ComPtr<IConnectionPoint> point = ComPtr<IConnectionPoint>::Adopt(got[0]);
    IID iid{};
    ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DIID_DKELMPenControlLibEvents);
    EXPECT_EQ(point.Get(), host.point.Get());  // the point FindConnectionPoint gives
    ComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(point->GetConnectionPointContainer(back.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(back.Get(), container.Get());

    // The cursor is now past the only element, so a further Next fetches nothing and reports
    // S_FALSE.
    EXPECT_EQ(points->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    ComPtr<IEnumConnectionPoints> copy;
    ASSERT_EQ(points->Clone(copy.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(copy->Next(1, got, &fetched), S_FALSE);  // the clone keeps the position
    EXPECT_EQ(points->Reset(), S_OK);
    // After Reset the one element can be skipped; a second Skip runs past the end and gives
    // S_FALSE.
    EXPECT_EQ(points->Skip(1), S_OK);
    EXPECT_EQ(points->Skip(1), S_FALSE);
    EXPECT_EQ(points->Reset(), S_OK);
    // A null fetched count is accepted when a single element is asked for.
    EXPECT_EQ(points->Next(1, got, nullptr), S_OK);
    // The temporary adopts the reference Next added and releases it at the end of the statement,
    // so the enumerator leaks nothing.
    ComPtr<IConnectionPoint>::Adopt(got[0]);

    // A sink advised through the enumerated point hears the control.
    ComPtr<EventSink> sink = MakeCom<EventSink>();
    DWORD cookie = 0;
    // The new sink is advised alongside the host's own sink; the cookie is what Unadvise needs to
    // remove just this one.
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
    host.Activate();
    host.Call(id::SelectPen, {Variant(LONG{1})});
    Feed(host, {Sample(ink::InkSampleKind::Down, 20, 20), Sample(ink::InkSampleKind::Up, 30, 25)});
    // One down and one up sample make two touch events on this sink, so the enumerated point
    // really delivers events.
    EXPECT_EQ(TouchCount(*sink), 2u);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

// Every interface method of the control, called from another thread, is
// refused before it does anything: the control is exactly as it was.
TEST(CKELMPenCtrl, EveryEntryPointRefusesAnotherThreadBeforeItActs) {
    // Each call below sets up state that must survive: FillColor leaves something to undo, Zoom
    // differs from its default, and activation gives a window and a pen driver.
    ControlHost host;
    host.Activate(200, 150);
    host.Call(id::FillColor, {Variant(LONG{5}), Variant(LONG{5}), Variant(ULONG{0xFF0000FF})});
    host.Put(id::Zoom, Variant(FLOAT{2}));
    // The IDispatch the host holds is the control object itself, so the cast reaches its C++
    // members.
    auto* control = static_cast<CKELMPenCtrl*>(host.dispatch.Get());
    ASSERT_TRUE(control->HasDriver());
    ASSERT_TRUE(host.IsDirty());
    const HWND window = host.ControlWindowHandle();
    ASSERT_FALSE(window.IsNull());

    // Every interface is asked for here: only the calls cross.
    IDispatch* dispatch = host.dispatch.Get();
    // Every interface is fetched here on the test thread, so QueryInterface is not among the
    // refused calls.
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IOleObject> object;
    ComPtr<IOleInPlaceObject> inPlace;
    ComPtr<IViewObject> view;
    ComPtr<IPersistStreamInit> stream;
    ComPtr<IPersistPropertyBag> bag;
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(host.dispatch.As(&container), S_OK);
    ASSERT_EQ(host.dispatch.As(&object), S_OK);
    ASSERT_EQ(host.dispatch.As(&inPlace), S_OK);
    ASSERT_EQ(host.dispatch.As(&view), S_OK);
    ASSERT_EQ(host.dispatch.As(&stream), S_OK);
    ASSERT_EQ(host.dispatch.As(&bag), S_OK);
    ASSERT_EQ(host.dispatch.As(&pages), S_OK);
    // Draw from the other thread would paint into this bitmap; it must still hold only zero pixels
    // afterwards.
    std::unique_ptr<gfx::Bitmap> target = gfx::Bitmap::Create(200, 150);
    ASSERT_NE(target, nullptr);

    struct Call {
        const char* name;
        std::function<HRESULT()> call;
    };
    // moved differs from the 200 by 150 layout, so a DoVerb or SetObjectRects that acted would
    // show in the window or the drawing.
    const RECT moved{0, 0, 50, 40};
    Variant zoom(FLOAT{7});
    DISPID put = DISPID_PROPERTYPUT;
    // A property put needs the named argument DISPID_PROPERTYPUT: one argument, one named, with
    // Zoom 7 as the value.
    DISPPARAMS putParams{&zoom, &put, 1, 1};
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    std::u16string name = u"Zoom";
    // GetIDsOfNames takes writable OLE strings, so names points into the u16string's buffer, which
    // lives past the thread's join.
    LPOLESTR names[] = {name.data()};
    // Several calls pass null or empty arguments, yet each expects RPC_E_WRONG_THREAD: the thread
    // check must come before any argument check.
    const std::vector<Call> calls = {
        {"GetTypeInfoCount", [&] { UINT n = 0; return dispatch->GetTypeInfoCount(&n); }},
        {"GetTypeInfo", [&] { ComPtr<ITypeInfo> info; return dispatch->GetTypeInfo(0, 0, info.ReleaseAndGetAddressOf()); }},
        {"GetIDsOfNames", [&] { DISPID ids[1]; return dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, ids); }},
        {"Invoke put Zoom", [&] { return dispatch->Invoke(id::Zoom, IID_NULL, 0, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr); }},
        {"Invoke Clear", [&] { Variant r; return dispatch->Invoke(id::Clear, IID_NULL, 0, DISPATCH_METHOD, &none, &r, nullptr, nullptr); }},
        {"EnumConnectionPoints", [&] { ComPtr<IEnumConnectionPoints> e; return container->EnumConnectionPoints(e.ReleaseAndGetAddressOf()); }},
        {"FindConnectionPoint", [&] { ComPtr<IConnectionPoint> p; return container->FindConnectionPoint(DIID_DKELMPenControlLibEvents, p.ReleaseAndGetAddressOf()); }},
        {"SetClientSite", [&] { return object->SetClientSite(nullptr); }},
        {"GetClientSite", [&] { ComPtr<IOleClientSite> s; return object->GetClientSite(s.ReleaseAndGetAddressOf()); }},
        {"DoVerb in-place", [&] { return object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, HWND{}, &moved); }},
        {"DoVerb properties", [&] { return object->DoVerb(OLEIVERB_PROPERTIES, nullptr, HWND{}, nullptr); }},
        {"Close", [&] { return object->Close(0); }},
        {"GetUserClassID", [&] { CLSID c{}; return object->GetUserClassID(&c); }},
        {"GetMiscStatus", [&] { DWORD status = 0; return object->GetMiscStatus(DVASPECT_CONTENT, &status); }},
        {"GetWindow", [&] { HWND w{}; return inPlace->GetWindow(&w); }},
        {"InPlaceDeactivate", [&] { return inPlace->InPlaceDeactivate(); }},
        {"SetObjectRects", [&] { return inPlace->SetObjectRects(&moved, &moved); }},
        {"Draw", [&] { const RECT all{0, 0, 200, 150}; return view->Draw(DVASPECT_CONTENT, target.get(), &all); }},
        {"GetClassID", [&] { CLSID c{}; return stream->GetClassID(&c); }},
        {"IsDirty", [&] { return stream->IsDirty(); }},
        {"Load stream", [&] { return stream->Load(static_cast<IStream*>(nullptr)); }},
        {"Save stream", [&] { return stream->Save(static_cast<IStream*>(nullptr), TRUE); }},
        {"GetSizeMax", [&] { ULONGLONG size = 0; return stream->GetSizeMax(&size); }},
        {"InitNew stream", [&] { return stream->InitNew(); }},
        {"InitNew bag", [&] { return bag->InitNew(); }},
        {"Load bag", [&] { return bag->Load(nullptr, nullptr); }},
        {"Save bag", [&] { return bag->Save(nullptr, TRUE, TRUE); }},
        {"GetPages", [&] { CAUUID ids{0, nullptr}; return pages->GetPages(&ids); }},
    };
    // Every slot starts at S_OK, so a call that never ran fails its check.
    std::vector<HRESULT> results(calls.size(), S_OK);
    // The calls run one after another on a single other thread; each lambda captures the locals
    // above by reference.
    std::thread other([&] {
        for (std::size_t i = 0; i < calls.size(); ++i) results[i] = calls[i].call();
    });
    // Joining before the checks makes every result visible to this thread and ends all use of the
    // captured locals.
    other.join();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(results[i], RPC_E_WRONG_THREAD) << calls[i].name;
    }

    // Nothing changed: the pen input, the window, the drawing, the settings
    // and the unsaved state are all still there.
    EXPECT_TRUE(control->HasDriver());
    EXPECT_EQ(host.ControlWindowHandle(), window);
    // CanUndo still true means the Clear invoked from the other thread never ran.
    EXPECT_EQ(host.Call(id::CanUndo).boolVal, VARIANT_TRUE);
    // Zoom is still 2, not the 7 the refused put carried.
    EXPECT_FLOAT_EQ(static_cast<float>(AsDouble(host.Get(id::Zoom))), 2.0f);
    EXPECT_EQ(AsLong(host.Get(id::CanvasWidth)), 200);
    EXPECT_TRUE(host.IsDirty());
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 200; ++x) {
            // argb starts at 1 so a GetPixel that writes nothing fails the check.
            gfx::ARGB argb = 1;
            target->GetPixel(x, y, &argb);
            ASSERT_EQ(argb, 0u) << "drawn at " << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace kelm
