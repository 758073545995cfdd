/*
 * Stands in for an atom the factory does not interpret by holding a counted reference to the
 * source stream and the position where the payload starts. Writing copies that range from the
 * source. With no source, the payload is a data buffer made on first use.
 */
#include "recording/trackfile/ZVPT_UnknownAtom.h"

#include "recording/trackfile/ZVPT_ByteStream.h"
#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {

ZVPT_UnknownAtom::ZVPT_UnknownAtom(std::uint32_t type, std::uint32_t size32, std::uint64_t size,
                                   ZVPT_ByteStream* stream)
    : ZVPT_Atom(type, size32 == 1 ? 1 : 0, size, false, 0, 0), m_source(stream) {
    if (m_source != nullptr) {
        m_source->AddReference();
        // If Tell fails, the payload is taken to start at 0.
        if (ZVPT_FAILED(m_source->Tell(m_payloadPosition))) m_payloadPosition = 0;
    }
}

ZVPT_UnknownAtom::~ZVPT_UnknownAtom() {
    if (m_source != nullptr) m_source->Release();
}

ZVPT_DataBuffer& ZVPT_UnknownAtom::GetDataBuffer() {
    if (!m_buffer) m_buffer = std::make_unique<ZVPT_DataBuffer>();
    return *m_buffer;
}

std::uint64_t ZVPT_UnknownAtom::GetFieldsSize() {
    if (m_source == nullptr) return m_buffer ? m_buffer->GetDataSize() : 0;
    std::uint64_t header = GetHeaderSize();
    // Example: size 20 with an 8-byte header gives 12. A size below the header gives 0, not a
    // wrapped value.
    return GetSize() > header ? GetSize() - header : 0;
}

int ZVPT_UnknownAtom::WriteFields(ZVPT_ByteStream& stream) {
    if (m_source == nullptr) {
        if (!m_buffer) return ZVPT_SUCCESS;
        const std::uint8_t* bytes = m_buffer->GetData();
        std::uint64_t n = m_buffer->GetDataSize();
        while (n > 0) {
            // Example: 3·2^30 + 5 bytes go out as three 2^30-byte chunks and one of 5.
            std::uint32_t chunk = n < 0x40000000u ? static_cast<std::uint32_t>(n) : 0x40000000u;
            int result = stream.WriteFully(bytes, chunk);
            if (ZVPT_FAILED(result)) return result;
            bytes += chunk;
            n -= chunk;
        }
        return ZVPT_SUCCESS;
    }
    std::uint64_t noted = 0;
    int result = m_source->Tell(noted);
    if (ZVPT_FAILED(result)) return result;
    result = m_source->Seek(m_payloadPosition);
    if (ZVPT_FAILED(result)) return result;
    result = m_source->CopyTo(stream, GetFieldsSize());
    // The noted position is restored even after a failed copy, and the copy's error wins over the
    // restore's.
    int restored = m_source->Seek(noted);
    return ZVPT_FAILED(result) ? result : restored;
}

}  // namespace kelm
