// Calls the pen control's members through IDispatch::Invoke with arbitrary
// DISPIDs, flags and argument variants, on a control with a view.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "control/CKELMPenCtrl.h"
#include "control/KELMPenControlIds.h"
#include "fuzz/com/FuzzArguments.h"
#include "platform/com/ClassFactory.h"
#include "platform/net/DownloadSettings.h"
#include "platform/win/MessagePump.h"
#include "platform/win/Window.h"

using namespace kelm;
using namespace kelm::com;
using namespace kelm::com::fuzzing;

namespace {

// Every member of the table and a few numbers around it, but those that
// write files or grow the canvas to any size asked: the fuzzer's outside
// world stays untouched and its memory bounded.
constexpr DISPID kDispids[] = {1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,
                               17,  126, 130, -552, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112,
                               114, 115, 116, 119, 120, 121, 122, 123, 124, 125, 127, 128, 131, 132, 133, 134,
                               0,   -3,  18,  135, 999};

IDispatch& Control() {
    static const std::unique_ptr<win::Window> parent = [] {
        net::DownloadSettings settings;
        settings.urlLoadingEnabled = false;  // LoadImage reads local files only
        net::SetDownloadSettings(settings);
        auto window = std::make_unique<win::Window>();
        window->CreateTopLevel(200, 150, "fuzz");
        return window;
    }();
    static const ComPtr<IDispatch> control = [] {
        ClassFactory<CKELMPenCtrl> factory(CLSID_KELMPenCtrl);
        ComPtr<IDispatch> made;
        factory.CreateInstance(nullptr, IID_IDispatch, made.ReleaseAndGetVoidAddressOf());
        ComPtr<IOleObject> object;
        made.As(&object);
        const RECT rect{0, 0, 200, 150};
        object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, parent->GetHandle(), &rect);
        return made;
    }();
    return *control;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    IDispatch& control = Control();
    while (in.Rest().size() > 0) {
        const DISPID dispid = kDispids[in.Byte() % std::size(kDispids)];
        InvokeArbitrary(control, in, dispid, 9);
        win::PumpMessages();
    }
    // Each input ends with the player stopped: a playback's worker thread
    // still starting as the input ends holds what it allocated where the
    // leak check after the input cannot see it yet.
    DISPPARAMS none{};
    Variant result;
    control.Invoke(dispid::TrackStop, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
    win::PumpMessages();
    return 0;
}
