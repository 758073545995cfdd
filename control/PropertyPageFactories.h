#pragma once

#include <string>

#include "platform/com/ClassFactory.h"
#include "platform/com/Registry.h"

namespace kelm {

// The class factories of the two property pages, static objects of the
// module, for its DllGetClassObject list after the control's factory.
com::FactoryEntry PropPageFactoryEntry();
com::FactoryEntry PropActionPageFactoryEntry();

// Makes the property frame take the two page classes from these factories,
// so that the pages open whether or not the module is registered; other
// classes it makes as registered.
void UseModulePropertyPages();

// The module's pages for the frames opened while the scope lasts; the
// registered classes again after. The frame's choice is the process's, and
// must not point into a module that may be unloaded once its objects go.
class ModulePropertyPagesScope {
public:
    ModulePropertyPagesScope() { UseModulePropertyPages(); }
    ~ModulePropertyPagesScope();
    ModulePropertyPagesScope(const ModulePropertyPagesScope&) = delete;
    ModulePropertyPagesScope& operator=(const ModulePropertyPagesScope&) = delete;
};

// Registers (or, with `registering` false, removes) a page class: its class
// id with the type name "KELMPen 属性页", served in-process by the module at
// `modulePath`, apartment-threaded, without a ProgID.
com::HRESULT UpdatePropPageRegistry(com::Registry& registry, bool registering, const std::string& modulePath);
com::HRESULT UpdatePropActionPageRegistry(com::Registry& registry, bool registering, const std::string& modulePath);

}  // namespace kelm
