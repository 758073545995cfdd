/*
 * Gives the Counter module and the creation tests one shared copy of the Counter class ID, its
 * dispatch interface ID and its ProgID.
 */
#pragma once

#include "platform/com/Guid.h"

namespace kelm::com::testing {

inline constexpr CLSID kCounterClsid = MakeGuid("{3E5A7C91-1B2D-4F60-8A7E-9C0B1D2E3F45}");
inline constexpr IID kCounterDispIid = MakeGuid("{3E5A7C92-1B2D-4F60-8A7E-9C0B1D2E3F45}");
inline constexpr const char* kCounterProgId = "KelmTest.Counter.1";

}  // namespace kelm::com::testing
