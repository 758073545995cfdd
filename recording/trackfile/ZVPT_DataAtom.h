#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "recording/trackfile/ZVPT_Atom.h"

namespace kelm {

// The base of the data atoms (full, version 1): the action's start time and
// duration in milliseconds (UI64 each), then the kind's own fields.
class ZVPT_DataAtom : public ZVPT_Atom {
public:
    static constexpr std::uint64_t kBaseFieldBytes = 16;

    std::uint64_t GetStartTime() const { return m_startTimeMs; }
    void SetStartTime(std::uint64_t timeMs) { m_startTimeMs = timeMs; }
    std::uint64_t GetDuration() const { return m_durationMs; }
    void SetDuration(std::uint64_t durationMs) { m_durationMs = durationMs; }

    // Reads the start time and duration; the kinds read their own fields after it.
    virtual int ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream);

protected:
    ZVPT_DataAtom(std::uint32_t type, std::uint64_t startTimeMs, std::uint64_t durationMs);
    ZVPT_DataAtom(std::uint32_t type, const ZVPT_ReadHeader& header);

    int WriteBaseFields(ZVPT_ByteStream& stream);
    // Reads version and flags; false when the atom cannot hold them or its version
    // is not 1, so it is kept as an unknown atom. The fields are read one by one
    // against the atom's end: a short atom keeps the fields it holds.
    static bool ReadHead(ZVPT_ByteStream& stream, std::uint32_t size32, std::uint64_t size, std::uint64_t& bytesLeft,
                         std::uint32_t& flags);

private:
    std::uint64_t m_startTimeMs = 0;
    std::uint64_t m_durationMs = 0;
};

// 'zvpm', a move: x, y (I32), size 36.
class ZVPT_MoveDataAtom final : public ZVPT_DataAtom {
public:
    ZVPT_MoveDataAtom(std::uint64_t startTimeMs, std::uint64_t durationMs, std::int32_t x, std::int32_t y);
    static std::unique_ptr<ZVPT_MoveDataAtom> Create(ZVPT_ByteStream& stream, std::uint32_t size32,
                                                     std::uint64_t size);

    int WriteFields(ZVPT_ByteStream& stream) override;
    std::uint64_t GetFieldsSize() override { return kBaseFieldBytes + 8; }
    int ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream) override;

    std::int32_t GetX() const { return m_x; }
    std::int32_t GetY() const { return m_y; }

private:
    explicit ZVPT_MoveDataAtom(const ZVPT_ReadHeader& header);

    std::int32_t m_x = 0;
    std::int32_t m_y = 0;
};

// 'zvpz', a zoom: the factor (float), size 32.
class ZVPT_ZoomDataAtom final : public ZVPT_DataAtom {
public:
    ZVPT_ZoomDataAtom(float zoom, std::uint64_t startTimeMs, std::uint64_t durationMs);
    // A NaN zoom is refused (null), so the loader has no action for it; any other
    // is clamped to [0.1, 100] as the view would.
    static std::unique_ptr<ZVPT_ZoomDataAtom> Create(ZVPT_ByteStream& stream, std::uint32_t size32,
                                                     std::uint64_t size);

    int WriteFields(ZVPT_ByteStream& stream) override;
    std::uint64_t GetFieldsSize() override { return kBaseFieldBytes + 4; }
    int ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream) override;

    float GetZoom() const { return m_zoom; }

private:
    explicit ZVPT_ZoomDataAtom(const ZVPT_ReadHeader& header);

    float m_zoom = 0.0f;
};

// 'zvpo', a pen setting: the pen-properties text filling the rest of the atom.
class ZVPT_SetPenDataAtom final : public ZVPT_DataAtom {
public:
    ZVPT_SetPenDataAtom(std::uint64_t startTimeMs, std::uint64_t durationMs, std::u16string text);
    static std::unique_ptr<ZVPT_SetPenDataAtom> Create(ZVPT_ByteStream& stream, std::uint32_t size32,
                                                       std::uint64_t size);

    int WriteFields(ZVPT_ByteStream& stream) override;
    std::uint64_t GetFieldsSize() override { return kBaseFieldBytes + 2 * std::uint64_t{m_text.size()}; }
    int ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream) override;

    const std::u16string& GetText() const { return m_text; }

private:
    explicit ZVPT_SetPenDataAtom(const ZVPT_ReadHeader& header);

    std::u16string m_text;
};

}  // namespace kelm
