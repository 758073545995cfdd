#pragma once

#include <span>

#include "platform/com/ComObject.h"

namespace kelm::com {

// The signatures of a module's exports, which a module declares
// extern "C" and exports alone (see kelm_add_com_module).
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();

// A module's class factory for T, a static object of the module: it counts
// no references of its own, and LockServer keeps the module loaded. T is
// made with MakeCom<T>(); aggregation is refused.
template <class T>
class ClassFactory final : public IClassFactory {
public:
    explicit constexpr ClassFactory(const CLSID& clsid) : m_clsid(clsid) {}

    const CLSID& Clsid() const { return m_clsid; }

    HRESULT QueryInterface(REFIID iid, void** object) noexcept override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() noexcept override { return 2; }
    ULONG Release() noexcept override { return 1; }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) noexcept override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        ComPtr<T> made = MakeCom<T>();
        if (!made) return E_OUTOFMEMORY;
        return made->QueryInterface(iid, object);
    }
    HRESULT LockServer(BOOL lock) noexcept override {
        if (lock) {
            ModuleLock::Lock();
        } else {
            ModuleLock::Unlock();
        }
        return S_OK;
    }

private:
    CLSID m_clsid;
};

// A module's class id and the factory that makes it.
struct FactoryEntry {
    const CLSID* clsid;
    IClassFactory* factory;
};

// DllGetClassObject over a module's factories: CLASS_E_CLASSNOTAVAILABLE
// for a class the module does not make.
HRESULT ModuleGetClassObject(std::span<const FactoryEntry> factories, REFCLSID clsid, REFIID iid,
                             void** object) noexcept;
// DllCanUnloadNow: S_OK when no object of the module lives and no lock is held.
HRESULT ModuleCanUnloadNow() noexcept;

}  // namespace kelm::com
