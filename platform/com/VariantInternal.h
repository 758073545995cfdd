#pragma once

#include "platform/com/Variant.h"

namespace kelm::com::detail {

// Whether a variant of this type is one this layer can hold, free and copy.
bool IsKnownVariantType(VARTYPE vt);
// The bytes a value of the plain type (or VT_VARIANT) takes; 0 for none.
ULONG ValueSize(VARTYPE base);

}  // namespace kelm::com::detail
