#pragma once

#include <cstdint>
#include <memory>

#include "recording/trackfile/ZVPT_ContainerAtom.h"

namespace kelm {

class ZVPT_AtomFactory;
class ZVPT_ImageAtom;
class ZVPT_PenPropertiesAtom;

// The 60 bytes of header fields, in file order.
struct ZVPT_DataHeaderFields {
    std::uint64_t firstSaveTimeSec = 0;  // seconds since 1970-01-01 00:00 UTC
    std::uint64_t saveTimeSec = 0;
    std::uint32_t constant = 0;  // 1 as the system writes it; not interpreted
    std::uint64_t totalPlayTimeMs = 0;
    std::uint32_t viewWidth = 0;
    std::uint32_t viewHeight = 0;
    std::uint32_t canvasWidth = 0;
    std::uint32_t canvasHeight = 0;
    std::int32_t moveX = 0;  // whole canvas pixels at zoom 1
    std::int32_t moveY = 0;
    float zoom = 0.0f;
    std::uint32_t backgroundColor = 0;  // ARGB
};

// 'zvph' (full container, version 1): the header fields, then a 'zvpp' child when
// there is a pen text and a 'zvpi' child when there is a background image.
class ZVPT_DataHeaderAtom final : public ZVPT_ContainerAtom {
public:
    static constexpr std::uint32_t kFieldBytes = 60;

    // All fields 0, no children.
    ZVPT_DataHeaderAtom();
    // From the stream standing after the header; null when the atom cannot hold
    // its version and flags or its version is not 1. Fields beyond a short atom's
    // end read as 0; the zoom is clamped as the view would (NaN reads as 1).
    static std::unique_ptr<ZVPT_DataHeaderAtom> Create(ZVPT_ByteStream& stream, std::uint32_t size32,
                                                       std::uint64_t size, ZVPT_AtomFactory& factory);

    // Only the pen-properties and image children are counted and written.
    int WriteFields(ZVPT_ByteStream& stream) override;
    std::uint64_t GetFieldsSize() override;
    void OnChildRemoved(ZVPT_Atom* child) override;
    int ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream, ZVPT_AtomFactory& factory);

    ZVPT_DataHeaderFields& GetFields() { return m_fields; }
    const ZVPT_DataHeaderFields& GetFields() const { return m_fields; }

    ZVPT_PenPropertiesAtom* GetPenPropertiesAtom() const { return m_penProperties; }
    ZVPT_ImageAtom* GetImageAtom() const { return m_image; }
    // Replace the child of that kind (the old one is removed and deleted) and
    // append the new one; null just removes.
    int SetPenPropertiesAtom(std::unique_ptr<ZVPT_PenPropertiesAtom> atom);
    int SetImageAtom(std::unique_ptr<ZVPT_ImageAtom> atom);

private:
    explicit ZVPT_DataHeaderAtom(const ZVPT_ReadHeader& header);

    ZVPT_DataHeaderFields m_fields;
    ZVPT_PenPropertiesAtom* m_penProperties = nullptr;  // one of the children
    ZVPT_ImageAtom* m_image = nullptr;                  // one of the children
};

}  // namespace kelm
