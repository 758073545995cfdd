/*
 * Implements COM-style ink objects: a cursor and a stroke that report fixed ids, a stroke that
 * also exposes its packet properties, an ink container that holds strokes under a mutex, and a
 * renderer that converts coordinates between window pixels and ink units. Every COM method checks
 * its out-pointers first and returns E_POINTER on null, before touching any state. The free
 * functions PixelToInk and InkToPixel carry the whole scaling, so both renderer methods stay in
 * step with each other.
 */
#include "platform/ink/InkObjects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"

namespace kelm::ink {

HRESULT InkCursor::get_Id(LONG* id) noexcept {
    if (id == nullptr) return com::E_POINTER;
    *id = m_id;
    return com::S_OK;
}

HRESULT InkStroke::get_ID(LONG* id) noexcept {
    if (id == nullptr) return com::E_POINTER;
    *id = m_id;
    return com::S_OK;
}

HRESULT InkStroke::get_PacketDescription(com::VARIANT* description) noexcept {
    if (description == nullptr) return com::E_POINTER;
    // The variant is emptied before anything can fail, so the caller holds a valid empty VARIANT
    // on every error return.
    com::VariantInit(description);
    com::SAFEARRAY* names =
        com::SafeArrayCreateVector(com::VT_BSTR, 0, static_cast<com::ULONG>(m_description.size()));
    if (names == nullptr) return com::E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(m_description.size()); ++i) {
        com::Bstr name = com::Bstr::Adopt(com::BstrFromUtf8(m_description[i].name));
        // A failed name conversion or store destroys the partly filled array, so nothing leaks and
        // the variant stays empty.
        if (name.Get() == nullptr || com::FAILED(com::SafeArrayPutElement(names, &i, name.Get()))) {
            com::SafeArrayDestroy(names);
            return com::E_OUTOFMEMORY;
        }
    }
    description->vt = com::VT_ARRAY | com::VT_BSTR;
    description->parray = names;
    return com::S_OK;
}

HRESULT InkStroke::GetPacketDescriptionPropertyMetrics(com::BSTR property, LONG* minimum, LONG* maximum, LONG* units,
                                                       float* resolution) noexcept {
    if (minimum == nullptr || maximum == nullptr || units == nullptr || resolution == nullptr) return com::E_POINTER;
    try {
        // The lookup compares the UTF-8 bytes exactly and the first matching property wins; a
        // conversion that throws becomes E_OUTOFMEMORY.
        const std::string name = com::Utf8FromBstr(property);
        for (const PacketProperty& known : m_description) {
            if (known.name == name) {
                *minimum = known.minimum;
                *maximum = known.maximum;
                *units = 0;
                *resolution = 0.0f;
                return com::S_OK;
            }
        }
    } catch (...) {
        return com::E_OUTOFMEMORY;
    }
    // An unknown name leaves all four outputs untouched.
    return com::E_INVALIDARG;
}

HRESULT InkDisp::DeleteStrokes(IInkStrokes* strokes) noexcept {
    if (strokes != nullptr) return com::E_NOTIMPL;  // only "all strokes" is ever asked for
    std::vector<com::ComPtr<InkStroke>> gone;
    {
        std::lock_guard lock(m_mutex);
        // The strokes are swapped out under the lock but released when `gone` leaves scope, after
        // the lock is dropped, so stroke destructors never run with the mutex held.
        gone.swap(m_strokes);
    }
    return com::S_OK;
}

HRESULT InkDisp::get_StrokeCount(LONG* count) noexcept {
    if (count == nullptr) return com::E_POINTER;
    std::lock_guard lock(m_mutex);
    *count = static_cast<LONG>(m_strokes.size());
    return com::S_OK;
}

void InkDisp::Add(com::ComPtr<InkStroke> stroke) {
    std::lock_guard lock(m_mutex);
    m_strokes.push_back(std::move(stroke));
}

LONG PixelToInk(double pixel) {
    const double ink = std::round(pixel * kInkUnitsPerPixel);
    // The negated comparisons also send NaN to the minimum, and clamping before the cast keeps an
    // out-of-range double from being cast to LONG.
    if (!(ink > std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
    if (!(ink < std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
    return static_cast<LONG>(ink);
}

// lround rounds halves away from zero, and there is no clamping here.
LONG InkToPixel(LONG ink) { return static_cast<LONG>(std::lround(ink / kInkUnitsPerPixel)); }

// The device context is ignored; the conversion overwrites x and y in place.
HRESULT InkRenderer::InkSpaceToPixel(std::intptr_t, LONG* x, LONG* y) noexcept {
    if (x == nullptr || y == nullptr) return com::E_POINTER;
    *x = InkToPixel(*x);
    *y = InkToPixel(*y);
    return com::S_OK;
}

HRESULT InkRenderer::PixelToInkSpace(std::intptr_t, LONG* x, LONG* y) noexcept {
    if (x == nullptr || y == nullptr) return com::E_POINTER;
    *x = PixelToInk(*x);
    *y = PixelToInk(*y);
    return com::S_OK;
}

}  // namespace kelm::ink
