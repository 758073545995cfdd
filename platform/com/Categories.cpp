/*
 * Implements ICatRegister over the registry file. Each method checks its array argument, then runs
 * one change through Registry::Update on the default path, and any exception becomes
 * E_OUTOFMEMORY. Category descriptions go under the category's key as values named by the locale
 * in hex. Implemented categories become empty subkeys of the class's Implemented Categories key.
 */
#include "platform/com/Categories.h"

#include <cstring>

#include "platform/com/ComObject.h"
#include "platform/com/Registry.h"
#include "platform/com/Utf16.h"

namespace kelm::com {

namespace {
std::string LocaleName(LCID lcid) {
    char digits[16];
    // Lowercase hex without padding: locale 0x409 gives "409".
    std::snprintf(digits, sizeof digits, "%x", lcid);
    return digits;
}

std::string ImplementedKey(const CLSID& clsid) {
    return "CLSID\\" + GuidToString(clsid) + "\\Implemented Categories";
}

class CategoryManager final : public ComObject<ICatRegister> {
public:
    HRESULT RegisterCategories(ULONG count, const CATEGORYINFO* infos) noexcept override {
        if (count > 0 && !infos) return E_POINTER;
        return Change([&](Registry& registry) {
            for (ULONG i = 0; i < count; ++i) {
                const OLECHAR* text = infos[i].szDescription;
                std::size_t length = 0;
                while (length < 127 && text[length] != 0) ++length;
                const HRESULT hr =
                    registry.SetString("Component Categories\\" + GuidToString(infos[i].catid),
                                       LocaleName(infos[i].lcid), Utf8FromUtf16(std::u16string_view(text, length)));
                // The first failing write ends the loop, and its code is returned.
                if (FAILED(hr)) return hr;
            }
            return S_OK;
        });
    }
    HRESULT UnRegisterCategories(ULONG count, const CATID* catids) noexcept override {
        if (count > 0 && !catids) return E_POINTER;
        return Change([&](Registry& registry) {
            // Deletion results are ignored, so a category that is not registered does not fail the
            // call.
            for (ULONG i = 0; i < count; ++i) registry.DeleteKey("Component Categories\\" + GuidToString(catids[i]));
            return S_OK;
        });
    }
    HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* catids) noexcept override {
        if (count > 0 && !catids) return E_POINTER;
        return Change([&](Registry& registry) {
            for (ULONG i = 0; i < count; ++i) {
                const HRESULT hr = registry.CreateKey(ImplementedKey(clsid) + "\\" + GuidToString(catids[i]));
                if (FAILED(hr)) return hr;
            }
            return S_OK;
        });
    }
    HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* catids) noexcept override {
        if (count > 0 && !catids) return E_POINTER;
        return Change([&](Registry& registry) {
            const std::string key = ImplementedKey(clsid);
            for (ULONG i = 0; i < count; ++i) registry.DeleteKey(key + "\\" + GuidToString(catids[i]));
            // Removes the Implemented Categories key itself once its last subkey is gone.
            if (registry.KeyExists(key) && registry.SubKeys(key).empty()) registry.DeleteKey(key);
            return S_OK;
        });
    }

private:
    template <class F>
    static HRESULT Change(F&& change) noexcept {
        try {
            return Registry::Update(Registry::DefaultPath(), change);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
};
}  // namespace

CATEGORYINFO MakeCategoryInfo(const CATID& catid, LCID lcid, std::string_view description) {
    CATEGORYINFO info{};
    info.catid = catid;
    info.lcid = lcid;
    std::u16string units = Utf16FromUtf8(description);
    // Keeps room for the terminator in the 128-unit field.
    std::size_t length = std::min<std::size_t>(units.size(), 127);
    // A high surrogate (D800 to DBFF) as the last kept unit would be cut off from its low half, so
    // the cut moves back to 126 units.
    if (length == 127 && units[126] >= 0xD800 && units[126] <= 0xDBFF) length = 126;
    std::memcpy(info.szDescription, units.data(), length * sizeof(OLECHAR));
    info.szDescription[length] = 0;
    return info;
}

ComPtr<ICatRegister> MakeCategoryManager() noexcept { return MakeCom<CategoryManager>(); }

}  // namespace kelm::com
