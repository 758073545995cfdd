/*
 * Lets the property pages find their control and read and set its members through IDispatch, by
 * DISPID. The module installs a lookup from control id to live control, and FindPageControl reads
 * that id from each page object and passes it to the lookup. Reads use a property get followed by
 * a conversion to the wanted variant type. Writes use a property put of a variant of the setter's
 * type.
 */
#include "control/PropertyPageControl.h"

#include <atomic>

#include "platform/com/Variant.h"

namespace kelm {

namespace {

// Atomic, so a lookup installed on one thread is seen by pages running on another; null until the
// module installs one.
std::atomic<PageControlLookup> g_lookup{nullptr};

// Reads the property converted to `type`; false when either step fails.
bool GetProperty(com::IDispatch* control, com::DISPID id, com::VARTYPE type, com::VARIANT* value) {
    if (control == nullptr) {
        return false;
    }
    com::DISPPARAMS none{nullptr, nullptr, 0, 0};
    com::VARIANT result;
    com::VariantInit(&result);
    const com::HRESULT hr = control->Invoke(id, com::IID_NULL, com::LOCALE_USER_DEFAULT, com::DISPATCH_PROPERTYGET,
                                            &none, &result, nullptr, nullptr);
    // Initialised before the conversion, so the caller's value is a valid empty variant even when
    // the get failed.
    com::VariantInit(value);
    const bool read = hr == com::S_OK && com::VariantChangeType(value, &result, 0, type) == com::S_OK;
    // The raw result is released on both paths; only the converted copy reaches the caller.
    com::VariantClear(&result);
    return read;
}

// Sets the property to a value of type `type` that `fill` stores.
template <class Fill>
com::HRESULT PutProperty(com::IDispatch* control, com::DISPID id, com::VARTYPE type, Fill fill) {
    if (control == nullptr) {
        return com::E_POINTER;
    }
    com::VARIANT value;
    com::VariantInit(&value);
    value.vt = type;
    fill(value);
    // IDispatch requires a property put to name its single argument DISPID_PROPERTYPUT.
    com::DISPID named = com::DISPID_PROPERTYPUT;
    com::DISPPARAMS params{&value, &named, 1, 1};
    return control->Invoke(id, com::IID_NULL, com::LOCALE_USER_DEFAULT, com::DISPATCH_PROPERTYPUT, &params, nullptr,
                           nullptr, nullptr);
}

}  // namespace

void SetPageControlLookup(PageControlLookup lookup) { g_lookup.store(lookup); }

com::ComPtr<com::IDispatch> FindPageControl(const std::vector<com::ComPtr<com::IDispatch>>& objects) {
    const PageControlLookup lookup = g_lookup.load();
    // Without an installed lookup no id can be resolved, so no control is found.
    if (lookup == nullptr) {
        return nullptr;
    }
    for (const com::ComPtr<com::IDispatch>& object : objects) {
        // The id is a key into the process's table of live controls, never an address.
        const std::optional<std::int32_t> id = GetLongProperty(object.Get(), kDispidControlPointer);
        if (!id) {
            continue;
        }
        if (com::IDispatch* control = lookup(*id); control != nullptr) {
            return com::ComPtr<com::IDispatch>(control);
        }
    }
    return nullptr;
}

std::optional<std::int32_t> GetLongProperty(com::IDispatch* control, com::DISPID id) {
    com::VARIANT value;
    return GetProperty(control, id, com::VT_I4, &value) ? std::optional(value.lVal) : std::nullopt;
}

std::optional<std::uint32_t> GetColorProperty(com::IDispatch* control, com::DISPID id) {
    com::VARIANT value;
    return GetProperty(control, id, com::VT_UI4, &value) ? std::optional(value.ulVal) : std::nullopt;
}

std::optional<float> GetFloatProperty(com::IDispatch* control, com::DISPID id) {
    com::VARIANT value;
    return GetProperty(control, id, com::VT_R4, &value) ? std::optional(value.fltVal) : std::nullopt;
}

com::HRESULT PutShortProperty(com::IDispatch* control, com::DISPID id, std::int16_t value) {
    return PutProperty(control, id, com::VT_I2, [value](com::VARIANT& v) { v.iVal = value; });
}

com::HRESULT PutColorProperty(com::IDispatch* control, com::DISPID id, std::uint32_t argb) {
    return PutProperty(control, id, com::VT_UI4, [argb](com::VARIANT& v) { v.ulVal = argb; });
}

com::HRESULT PutFloatProperty(com::IDispatch* control, com::DISPID id, float value) {
    return PutProperty(control, id, com::VT_R4, [value](com::VARIANT& v) { v.fltVal = value; });
}

}  // namespace kelm
