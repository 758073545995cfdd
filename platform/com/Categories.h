#pragma once

#include <string_view>

#include "platform/com/ComPtr.h"

namespace kelm::com {

// A component category's description in one locale: at most 127 units and
// a terminator.
struct CATEGORYINFO {
    CATID catid;
    LCID lcid;
    OLECHAR szDescription[128];
};

// Fills a record, the description cut to its first 127 UTF-16 units (a
// surrogate pair is not split).
CATEGORYINFO MakeCategoryInfo(const CATID& catid, LCID lcid, std::string_view description);

// Registers categories ("Component Categories\{catid}" with the description
// under the locale's hex name, "409") and the categories a class implements
// ("CLSID\{clsid}\Implemented Categories\{catid}") in the registry file.
struct ICatRegister : IUnknown {
    static constexpr IID kIid = MakeGuid("{0002E012-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual HRESULT RegisterCategories(ULONG count, const CATEGORYINFO* infos) noexcept = 0;
    virtual HRESULT UnRegisterCategories(ULONG count, const CATID* catids) noexcept = 0;
    virtual HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* catids) noexcept = 0;
    virtual HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* catids) noexcept = 0;

protected:
    ~ICatRegister() = default;
};

inline constexpr CLSID CLSID_StdComponentCategoriesMgr = MakeGuid("{0002E005-0000-0000-C000-000000000046}");
inline constexpr CATID CATID_SafeForScripting = MakeGuid("{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
inline constexpr CATID CATID_SafeForInitializing = MakeGuid("{7DD95802-9882-11CF-9FA9-00AA006C42C4}");
inline constexpr const IID& IID_ICatRegister = ICatRegister::kIid;

// The manager over the registry file at Registry::DefaultPath().
ComPtr<ICatRegister> MakeCategoryManager() noexcept;

}  // namespace kelm::com
