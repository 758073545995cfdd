#include "platform/com/ClassFactory.h"

namespace kelm::com {

HRESULT ModuleGetClassObject(std::span<const FactoryEntry> factories, REFCLSID clsid, REFIID iid,
                             void** object) noexcept {
    if (!object) return E_POINTER;
    *object = nullptr;
    for (const FactoryEntry& entry : factories) {
        if (*entry.clsid == clsid) return entry.factory->QueryInterface(iid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ModuleCanUnloadNow() noexcept { return ModuleLock::Count() == 0 ? S_OK : S_FALSE; }

}  // namespace kelm::com
