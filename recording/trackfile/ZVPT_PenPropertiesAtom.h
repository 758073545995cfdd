#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "recording/trackfile/ZVPT_Atom.h"

namespace kelm {

// 'zvpp' (full, version 1): the pen-properties text filling the rest of the atom.
class ZVPT_PenPropertiesAtom final : public ZVPT_Atom {
public:
    explicit ZVPT_PenPropertiesAtom(std::u16string text);
    // From the stream standing after the header; null when the atom cannot hold
    // version and flags or its version is not 1.
    static std::unique_ptr<ZVPT_PenPropertiesAtom> Create(ZVPT_ByteStream& stream, std::uint32_t size32,
                                                          std::uint64_t size);

    int WriteFields(ZVPT_ByteStream& stream) override;
    std::uint64_t GetFieldsSize() override;
    int ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream);

    const std::u16string& GetText() const { return m_text; }
    void SetText(std::u16string text);

private:
    explicit ZVPT_PenPropertiesAtom(const ZVPT_ReadHeader& header);

    std::u16string m_text;
};

}  // namespace kelm
