#include "control/PropertyPageControl.h"

#include <atomic>

#include "platform/com/Variant.h"

namespace kelm {

namespace {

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
    com::VariantInit(value);
    const bool read = hr == com::S_OK && com::VariantChangeType(value, &result, 0, type) == com::S_OK;
    com::VariantClear(&result);
    return read;
}

com::HRESULT PutProperty(com::IDispatch* control, com::DISPID id, com::VARIANT& value) {
    if (control == nullptr) {
        return com::E_POINTER;
    }
    com::DISPID named = com::DISPID_PROPERTYPUT;
    com::DISPPARAMS params{&value, &named, 1, 1};
    return control->Invoke(id, com::IID_NULL, com::LOCALE_USER_DEFAULT, com::DISPATCH_PROPERTYPUT, &params, nullptr,
                           nullptr, nullptr);
}

}  // namespace

void SetPageControlLookup(PageControlLookup lookup) { g_lookup.store(lookup); }

com::ComPtr<com::IDispatch> FindPageControl(const std::vector<com::ComPtr<com::IDispatch>>& objects) {
    const PageControlLookup lookup = g_lookup.load();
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
    if (!GetProperty(control, id, com::VT_I4, &value)) {
        return std::nullopt;
    }
    return value.lVal;
}

std::optional<std::uint32_t> GetColorProperty(com::IDispatch* control, com::DISPID id) {
    com::VARIANT value;
    if (!GetProperty(control, id, com::VT_UI4, &value)) {
        return std::nullopt;
    }
    return value.ulVal;
}

std::optional<float> GetFloatProperty(com::IDispatch* control, com::DISPID id) {
    com::VARIANT value;
    if (!GetProperty(control, id, com::VT_R4, &value)) {
        return std::nullopt;
    }
    return value.fltVal;
}

com::HRESULT PutShortProperty(com::IDispatch* control, com::DISPID id, std::int16_t value) {
    com::VARIANT argument;
    com::VariantInit(&argument);
    argument.vt = com::VT_I2;
    argument.iVal = value;
    return PutProperty(control, id, argument);
}

com::HRESULT PutColorProperty(com::IDispatch* control, com::DISPID id, std::uint32_t argb) {
    com::VARIANT argument;
    com::VariantInit(&argument);
    argument.vt = com::VT_UI4;
    argument.ulVal = argb;
    return PutProperty(control, id, argument);
}

com::HRESULT PutFloatProperty(com::IDispatch* control, com::DISPID id, float value) {
    com::VARIANT argument;
    com::VariantInit(&argument);
    argument.vt = com::VT_R4;
    argument.fltVal = value;
    return PutProperty(control, id, argument);
}

}  // namespace kelm
