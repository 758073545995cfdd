/*
 * Implements the module side of class creation. ModuleGetClassObject finds a static factory by
 * class id. The factory's CreateInstance asks the subclass's Make for a new object and queries it
 * for the requested interface. LockServer and ModuleCanUnloadNow share the ModuleLock count.
 */
#include "platform/com/ClassFactory.h"

namespace kelm::com {

HRESULT StaticClassFactory::QueryInterface(REFIID iid, void** object) noexcept {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT StaticClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) noexcept {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    const ComPtr<IUnknown> made = Make();
    if (!made) return E_OUTOFMEMORY;
    // made drops the creating reference on return, so the new object keeps only the reference
    // QueryInterface added. When that query fails, no reference remains.
    return made->QueryInterface(iid, object);
}

HRESULT StaticClassFactory::LockServer(BOOL lock) noexcept {
    if (lock) {
        ModuleLock::Lock();
    } else {
        ModuleLock::Unlock();
    }
    return S_OK;
}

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
