#pragma once

#include "platform/com/ComTypes.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace kelm::com {

// Interfaces are abstract structs with the interface id as kIid and the
// interface they extend as Base. Their methods are noexcept: no exception
// ever leaves an interface method, and an implementation that could throw
// does not compile as an override.
struct IUnknown {
    static constexpr IID kIid = MakeGuid("{00000000-0000-0000-C000-000000000046}");

    virtual HRESULT QueryInterface(REFIID iid, void** object) noexcept = 0;
    virtual ULONG AddRef() noexcept = 0;
    virtual ULONG Release() noexcept = 0;

protected:
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    static constexpr IID kIid = MakeGuid("{00000001-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) noexcept = 0;
    virtual HRESULT LockServer(BOOL lock) noexcept = 0;

protected:
    ~IClassFactory() = default;
};

template <class I>
constexpr const IID& IidOf() {
    return I::kIid;
}

inline constexpr const IID& IID_IUnknown = IUnknown::kIid;
inline constexpr const IID& IID_IClassFactory = IClassFactory::kIid;

}  // namespace kelm::com
