/*
 * Gives the dispatch layer one object with a member of each shape it binds: read-write and
 * read-only properties, plain and by-pointer arguments, an out VARIANT holding a byte array, and
 * members that throw. Map() builds the DISPID table once, and GetDispatchMap hands that same table
 * to the DispatchObject base, which routes each call by DISPID to the bound getter, setter or
 * method. Every setter increments m_sets, which Sets() exposes so tests can count property writes.
 * Touch keeps its own counter, m_touches.
 */
#pragma once

#include <new>
#include <stdexcept>
#include <string>

#include "platform/com/DispatchObject.h"
#include "platform/com/SafeArray.h"

namespace kelm::com::testing {

// An automation object with a member of each kind the dispatch layer binds,
// for the dispatch tests, the Invoke fuzzer and the dispatch benchmark.
class TestAutomationObject final : public DispatchObject<> {
public:
    // Interface ID the map is published under; the type library tests look the interface up by it.
    static constexpr IID kDispIid = MakeGuid("{6A1F0C52-3B8E-4D17-A9C4-5E2B7D8F1A03}");

    // Properties take DISPIDs 1 to 6 and methods start at 101. Map() pairs each value with its
    // member, so renumbering here changes the IDs callers use.
    enum : DISPID {
        kMode = 1,
        kZoom = 2,
        kVisible = 3,
        kCaption = 4,
        kId = 5,
        kColor = 6,
        kAdd = 101,
        kSwap = 102,
        kProduce = 103,
        kJoin = 104,
        kIsByteArray = 105,
        kFail = 106,
        kTouch = 107,
        kScale = 108,
    };

    SHORT GetMode() const { return m_mode; }
    void SetMode(SHORT mode) { m_mode = mode; ++m_sets; }
    FLOAT GetZoom() const { return m_zoom; }
    void SetZoom(FLOAT zoom) { m_zoom = zoom; ++m_sets; }
    bool GetVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; ++m_sets; }
    std::string GetCaption() const { return m_caption; }
    void SetCaption(const std::string& caption) { m_caption = caption; ++m_sets; }
    // Has no setter, so Map() binds Id read-only; it always reads 42.
    LONG GetId() const { return 42; }
    ULONG GetColor() const { return m_color; }
    void SetColor(ULONG color) { m_color = color; ++m_sets; }

    // Summing as ULONG wraps modulo 2^32 instead of overflowing a signed value, so Add(0x7FFFFFFF,
    // 1) comes back as the bit pattern 0x80000000.
    LONG Add(LONG a, LONG b) { return static_cast<LONG>(static_cast<ULONG>(a) + static_cast<ULONG>(b)); }
    void Swap(LONG* x, LONG* y) {
        const LONG t = *x;
        *x = *y;
        *y = t;
    }
    // Fills *out with `count` bytes 0, 1, 2, ...; FALSE for a negative count.
    bool Produce(SHORT count, VARIANT* out) {
        if (count < 0) return false;
        // A zero count yields an empty array. If creation fails, out is left untouched.
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count));
        if (!array) return false;
        // The index is a LONG because SafeArrayPutElement takes it by address. Byte values wrap,
        // so element 256 holds 0 again.
        for (LONG i = 0; i < count; ++i) {
            const BYTE b = static_cast<BYTE>(i);
            SafeArrayPutElement(array, &i, &b);
        }
        // Frees whatever out held before the array is stored, so out must already be an
        // initialized VARIANT.
        VariantClear(out);
        out->vt = VT_ARRAY | VT_UI1;
        out->parray = array;
        return true;
    }
    // std::to_string prints a double with six decimals: Join("a", 2, 1.5) gives "a|2|1.500000".
    std::string Join(const std::string& text, SHORT count, DOUBLE value) {
        return text + "|" + std::to_string(count) + "|" + std::to_string(value);
    }
    // Compares vt exactly, so a VARIANT with any extra flag such as VT_BYREF answers false.
    bool IsByteArray(const VARIANT& value) { return value.vt == (VT_ARRAY | VT_UI1); }
    // how 1 throws bad_alloc, 2 throws a DispatchError carrying CTL_E_SETNOTSUPPORTED, and any
    // other value throws a runtime_error, giving one member for each kind of exception.
    void Fail(LONG how) {
        if (how == 1) throw std::bad_alloc();
        if (how == 2) throw DispatchError(CTL_E_SETNOTSUPPORTED, "not now");
        throw std::runtime_error("member failed");
    }
    // Pre-increments, so the first call writes 1 and the second writes 2.
    void Touch(LONG* count) { *count = ++m_touches; }
    void Scale(FLOAT* value) { *value *= 2.0f; }

    // Counts setter calls, not changes: setting a property to its current value still adds one.
    int Sets() const { return m_sets; }

    // A function-local static, built on the first call and shared by every instance.
    static const DispatchMap<TestAutomationObject>& Map() {
        static const DispatchMap<TestAutomationObject> map(
            kDispIid, "_DTestAutomation",
            {
                Property<&TestAutomationObject::GetMode, &TestAutomationObject::SetMode>(kMode, "Mode", "the mode"),
                Property<&TestAutomationObject::GetZoom, &TestAutomationObject::SetZoom>(kZoom, "Zoom"),
                Property<&TestAutomationObject::GetVisible, &TestAutomationObject::SetVisible>(kVisible, "Visible"),
                Property<&TestAutomationObject::GetCaption, &TestAutomationObject::SetCaption>(kCaption, "Caption"),
                Property<&TestAutomationObject::GetId>(kId, "Id"),
                Property<&TestAutomationObject::GetColor, &TestAutomationObject::SetColor>(kColor, "Color"),
                Method<&TestAutomationObject::Add>(kAdd, "Add", {"a", "b"}, "adds"),
                Method<&TestAutomationObject::Swap>(kSwap, "Swap", {"x", "y"}),
                Method<&TestAutomationObject::Produce>(kProduce, "Produce", {"count", Out("bytes")}),
                Method<&TestAutomationObject::Join>(kJoin, "Join", {"text", "count", "value"}),
                Method<&TestAutomationObject::IsByteArray>(kIsByteArray, "IsByteArray", {"value"}),
                Method<&TestAutomationObject::Fail>(kFail, "Fail", {"how"}),
                Method<&TestAutomationObject::Touch>(kTouch, "Touch", {Out("count")}),
                Method<&TestAutomationObject::Scale>(kScale, "Scale", {"value"}),
            },
            "a test interface");
        return map;
    }

protected:
    // Returns the shared static map, so all instances bind the same members.
    const DispatchMapBase& GetDispatchMap() const noexcept override { return Map(); }

private:
    // Starting values a fresh object reports: mode 1, zoom 1.0, visible, empty caption, color 0.
    SHORT m_mode = 1;
    FLOAT m_zoom = 1.0f;
    bool m_visible = true;
    std::string m_caption;
    ULONG m_color = 0;
    LONG m_touches = 0;
    int m_sets = 0;
};

}  // namespace kelm::com::testing
