/*
 * Reads and writes the 'zvpp' atom, a full atom of version 1 whose payload is UTF-16 text. Create
 * checks the size, reads version and flags, and builds the atom from those flags. It then fills
 * the text from the bytes left. GetFieldsSize gives the text's byte length, and SetText notifies
 * so that sizes further up follow.
 */
#include "recording/trackfile/ZVPT_PenPropertiesAtom.h"

#include "recording/trackfile/ZVPT_BoundedRead.h"
#include "recording/trackfile/ZVPT_FourCC.h"

namespace kelm {

ZVPT_PenPropertiesAtom::ZVPT_PenPropertiesAtom(std::u16string text)
    : ZVPT_Atom(ZVPT_ATOM_TYPE_ZVPP, true, 1, 0), m_text(std::move(text)) {
    UpdateSize();
}

ZVPT_PenPropertiesAtom::ZVPT_PenPropertiesAtom(const ZVPT_ReadHeader& header)
    : ZVPT_Atom(ZVPT_ATOM_TYPE_ZVPP, header.size32, header.size, true, 1, header.flags) {}

std::unique_ptr<ZVPT_PenPropertiesAtom> ZVPT_PenPropertiesAtom::Create(ZVPT_ByteStream& stream, std::uint32_t size32,
                                                                       std::uint64_t size) {
    std::uint64_t header = ZVPT_PlainHeaderBytes(size32);
    // The 4 bytes are the version and flags word, so a smaller atom is refused.
    if (size < header + 4) return nullptr;
    std::uint64_t bytesLeft = size - header;
    std::uint32_t version = 0;
    std::uint32_t flags = 0;
    if (ZVPT_FAILED(ZVPT_ReadVersionAndFlags(stream, bytesLeft, version, flags)) || version != 1) return nullptr;
    // The private constructor keeps the size as read instead of recomputing it.
    std::unique_ptr<ZVPT_PenPropertiesAtom> atom(new ZVPT_PenPropertiesAtom(ZVPT_ReadHeader{size32, size, flags}));
    atom->ReadFields(bytesLeft, stream);
    return atom;
}

int ZVPT_PenPropertiesAtom::ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream) {
    return ZVPT_ReadBoundedText(stream, bytesLeft, m_text);
}

void ZVPT_PenPropertiesAtom::SetText(std::u16string text) {
    m_text = std::move(text);
    NotifySizeChanged();
}

// Each UTF-16 code unit takes two bytes: "abc" gives 6.
std::uint64_t ZVPT_PenPropertiesAtom::GetFieldsSize() { return 2 * std::uint64_t{m_text.size()}; }

int ZVPT_PenPropertiesAtom::WriteFields(ZVPT_ByteStream& stream) { return stream.WriteUtf16String(m_text); }

}  // namespace kelm
