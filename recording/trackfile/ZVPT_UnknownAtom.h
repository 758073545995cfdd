#pragma once

#include <cstdint>
#include <memory>

#include "recording/trackfile/ZVPT_Atom.h"
#include "recording/trackfile/ZVPT_DataBuffer.h"

namespace kelm {

// An atom the factory does not interpret. It refers to its payload in the source
// stream, whose reference it holds, instead of loading it.
class ZVPT_UnknownAtom final : public ZVPT_Atom {
public:
    // The stream stands just after the header; the 64-bit form when size32 is 1 or
    // the size needs it.
    ZVPT_UnknownAtom(std::uint32_t type, std::uint32_t size32, std::uint64_t size, ZVPT_ByteStream* stream);
    ~ZVPT_UnknownAtom() override;

    // The payload: the atom's size less its header (the buffer's size without a source).
    std::uint64_t GetFieldsSize() override;
    // Copies the payload from the source, leaving the source's position as it was.
    int WriteFields(ZVPT_ByteStream& stream) override;

    std::uint64_t GetPayloadPosition() const { return m_payloadPosition; }
    // Made on first use: files can hold very many unknown atoms.
    ZVPT_DataBuffer& GetDataBuffer();

private:
    ZVPT_ByteStream* m_source;  // one counted reference
    std::uint64_t m_payloadPosition = 0;
    std::unique_ptr<ZVPT_DataBuffer> m_buffer;
};

}  // namespace kelm
