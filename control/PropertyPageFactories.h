#pragma once

#include <string>

#include "platform/com/ClassFactory.h"
#include "platform/com/Registry.h"

namespace kelm {

// The class factories of the two property pages, static objects of the
// module, for its DllGetClassObject list after the control's factory.
com::FactoryEntry PropPageFactoryEntry();
com::FactoryEntry PropActionPageFactoryEntry();

// Registers (or, with `registering` false, removes) the two page classes:
// their class ids with type names "KELMPen 属性页", served in-process by
// the module at `modulePath`, apartment-threaded, without a ProgID.
com::HRESULT UpdatePropertyPageRegistry(com::Registry& registry, const std::string& modulePath, bool registering);

}  // namespace kelm
