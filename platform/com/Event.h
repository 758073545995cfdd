#pragma once

#include <array>
#include <string>
#include <utility>

#include "platform/com/ConnectionPoint.h"
#include "platform/com/DispatchTraits.h"

namespace kelm::com {

// One event of an outgoing dispinterface with its parameter types:
//   inline const Event<SHORT, FLOAT, FLOAT> kOnTouch{201, "OnTouch", {"buttonStatus", "x", "y"}};
template <class... Args>
struct Event {
    static_assert((detail::AutomationValue<Args> && ...), "event parameters are automation values");

    DISPID dispid;
    const char* name;
    std::array<const char*, sizeof...(Args)> params;

    // Its entry in the event interface's member table.
    MemberInfo Info() const {
        MemberInfo info{dispid, name, MemberKind::Method, {}, VT_VOID, false, {}};
        std::size_t i = 0;
        ((info.params.push_back(ParamInfo{params[i++], detail::ValueTraits<Args>::kVt, PARAMFLAG_FIN})), ...);
        return info;
    }
};

// Calls the event on every sink of the connection point, arguments checked
// against the event's types at compile time.
template <class... Args, class... Given>
HRESULT FireEvent(ConnectionPoint& point, const Event<Args...>& event, Given&&... given) noexcept {
    static_assert(sizeof...(Args) == sizeof...(Given), "one value for each event parameter");
    constexpr std::size_t n = sizeof...(Args);
    VARIANT argv[n == 0 ? 1 : n];
    HRESULT hr = S_OK;
    std::size_t i = 0;
    // COM passes the last argument first.
    ((VariantInit(&argv[n - 1 - i]),
      hr = SUCCEEDED(hr) ? detail::ValueTraits<Args>::Write(&argv[n - 1 - i], std::forward<Given>(given)) : hr, ++i),
     ...);
    if (SUCCEEDED(hr)) {
        DISPPARAMS params{n ? argv : nullptr, nullptr, static_cast<UINT>(n), 0};
        hr = point.FireDispatch(event.dispid, &params);
    }
    for (std::size_t k = 0; k < n; ++k) VariantClear(&argv[k]);
    return hr;
}

}  // namespace kelm::com
