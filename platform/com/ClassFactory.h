#pragma once

#include <span>

#include "platform/com/ComObject.h"

namespace kelm::com {

// The signatures of a module's exports, which a module declares
// extern "C" and exports alone (see kelm_add_com_module).
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();

// A class factory that is a static object: it counts no references of its
// own, and LockServer keeps its module loaded. Aggregation is refused.
class StaticClassFactory : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** object) noexcept override;
    ULONG AddRef() noexcept override { return 2; }
    ULONG Release() noexcept override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) noexcept override;
    HRESULT LockServer(BOOL lock) noexcept override;

protected:
    ~StaticClassFactory() = default;
    // A new object with one reference, or null.
    virtual ComPtr<IUnknown> Make() noexcept = 0;
};

// A module's class factory for T, made with MakeCom<T>().
template <class T>
class ClassFactory final : public StaticClassFactory {
public:
    explicit constexpr ClassFactory(const CLSID& clsid) : m_clsid(clsid) {}
    const CLSID& Clsid() const { return m_clsid; }

protected:
    ComPtr<IUnknown> Make() noexcept override {
        ComPtr<T> made = MakeCom<T>();
        return made ? ComPtr<IUnknown>(made->GetUnknown()) : nullptr;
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
