/*
 * Reads the 'zvpc' container atom. Create checks that the size covers the plain header, then the
 * factory reads children from the remaining bytes.
 */
#include "recording/trackfile/ZVPT_ZvpcAtom.h"

#include "recording/trackfile/ZVPT_BoundedRead.h"
#include "recording/trackfile/ZVPT_FourCC.h"

namespace kelm {

ZVPT_ZvpcAtom::ZVPT_ZvpcAtom() : ZVPT_ContainerAtom(ZVPT_ATOM_TYPE_ZVPC, false) {}

ZVPT_ZvpcAtom::ZVPT_ZvpcAtom(const ZVPT_ReadHeader& header)
    : ZVPT_ContainerAtom(ZVPT_ATOM_TYPE_ZVPC, header.size32, header.size, false, 0, 0) {}

std::unique_ptr<ZVPT_ZvpcAtom> ZVPT_ZvpcAtom::Create(ZVPT_ByteStream& stream, std::uint32_t size32, std::uint64_t size,
                                                     ZVPT_AtomFactory& factory) {
    std::uint64_t header = ZVPT_PlainHeaderBytes(size32);
    if (size < header) return nullptr;
    std::unique_ptr<ZVPT_ZvpcAtom> atom(new ZVPT_ZvpcAtom(ZVPT_ReadHeader{size32, size, 0}));
    // A size equal to the header gives 0 bytes, so the container stays empty.
    atom->ReadChildren(stream, size - header, factory);
    return atom;
}

}  // namespace kelm
