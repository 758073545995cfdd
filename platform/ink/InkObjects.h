/*
 * Declares the ink COM objects and the pixel/ink conversion functions. A stroke's id and packet
 * description are fixed at construction, while the ink container's stroke list is the only state
 * that changes.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/com/ComObject.h"
#include "platform/ink/InkInterfaces.h"

namespace kelm::ink {

class InkCursor final : public com::ComObject<IInkCursor> {
public:
    explicit InkCursor(LONG id) noexcept : m_id(id) {}
    HRESULT get_Id(LONG* id) noexcept override;

private:
    LONG m_id;
};

// One property of a stroke's packets and its range.
struct PacketProperty {
    std::string name;
    LONG minimum = 0;
    LONG maximum = 0;
};

class InkStroke final : public com::ComObject<IInkStrokeDisp> {
public:
    // The description is moved in; a stroke never changes it afterwards.
    InkStroke(LONG id, std::vector<PacketProperty> description) noexcept
        : m_id(id), m_description(std::move(description)) {}
    HRESULT get_ID(LONG* id) noexcept override;
    HRESULT get_PacketDescription(com::VARIANT* description) noexcept override;
    HRESULT GetPacketDescriptionPropertyMetrics(com::BSTR property, LONG* minimum, LONG* maximum, LONG* units,
                                                float* resolution) noexcept override;

    // Gives C++ callers the properties directly, without building the BSTR array.
    const std::vector<PacketProperty>& Description() const { return m_description; }

private:
    LONG m_id;
    std::vector<PacketProperty> m_description;
};

class InkDisp final : public com::ComObject<IInkDisp> {
public:
    HRESULT DeleteStrokes(IInkStrokes* strokes) noexcept override;
    HRESULT get_StrokeCount(LONG* count) noexcept override;
    void Add(com::ComPtr<InkStroke> stroke);

private:
    // Guards m_strokes in DeleteStrokes, get_StrokeCount and Add alike.
    std::mutex m_mutex;
    std::vector<com::ComPtr<InkStroke>> m_strokes;
};

class InkRenderer final : public com::ComObject<IInkRenderer> {
public:
    HRESULT InkSpaceToPixel(std::intptr_t deviceContext, LONG* x, LONG* y) noexcept override;
    HRESULT PixelToInkSpace(std::intptr_t deviceContext, LONG* x, LONG* y) noexcept override;
};

// Ink units for a window-pixel coordinate, rounded; clamped to the LONG range.
LONG PixelToInk(double pixel);
// The inverse of PixelToInk, rounded to nearest.
LONG InkToPixel(LONG ink);

}  // namespace kelm::ink
