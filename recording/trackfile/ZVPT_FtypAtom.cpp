/*
 * Reads, builds and writes the file-type atom. The default atom carries brand 'kelm' and minor
 * version 1. Create parses one from a stream standing just past its header. WriteFields emits
 * major brand, minor version, then the compatible brands, and their count sets GetFieldsSize.
 */
#include "recording/trackfile/ZVPT_FtypAtom.h"

#include "recording/trackfile/ZVPT_BoundedRead.h"
#include "recording/trackfile/ZVPT_FourCC.h"

namespace kelm {

ZVPT_FtypAtom::ZVPT_FtypAtom() : ZVPT_Atom(ZVPT_ATOM_TYPE_FTYP, false), m_majorBrand(ZVPT_BRAND_KELM), m_minorVersion(1) {
    // The size is computed only after the brand and version are set, so it already covers their 8
    // bytes.
    UpdateSize();
}

ZVPT_FtypAtom::ZVPT_FtypAtom(const ZVPT_ReadHeader& header)
    : ZVPT_Atom(ZVPT_ATOM_TYPE_FTYP, header.size32, header.size, false, 0, 0) {}

std::unique_ptr<ZVPT_FtypAtom> ZVPT_FtypAtom::Create(ZVPT_ByteStream& stream, std::uint32_t size32,
                                                     std::uint64_t size) {
    std::uint64_t header = ZVPT_PlainHeaderBytes(size32);
    // Eight bytes must hold the major brand and minor version; a shorter atom yields null.
    if (size < header + 8) return nullptr;
    std::unique_ptr<ZVPT_FtypAtom> atom(new ZVPT_FtypAtom(ZVPT_ReadHeader{size32, size, 0}));
    std::uint64_t bytesLeft = size - header;
    // A read that fails here still returns the atom, keeping whatever fields were read before it.
    if (ZVPT_FAILED(ZVPT_ReadBoundedUI32(stream, bytesLeft, atom->m_majorBrand))) return atom;
    if (ZVPT_FAILED(ZVPT_ReadBoundedUI32(stream, bytesLeft, atom->m_minorVersion))) return atom;
    // One brand per further 4 bytes; a trailing remainder is ignored. The array
    // grows with the brands actually read.
    while (bytesLeft >= 4) {
        std::uint32_t brand = 0;
        if (ZVPT_FAILED(ZVPT_ReadBoundedUI32(stream, bytesLeft, brand))) break;
        if (ZVPT_FAILED(atom->m_compatibleBrands.Append(brand))) break;
    }
    return atom;
}

int ZVPT_FtypAtom::AddCompatibleBrand(std::uint32_t brand) {
    int result = m_compatibleBrands.Append(brand);
    if (ZVPT_SUCCEEDED(result)) NotifySizeChanged();
    return result;
}

// Two compatible brands give 8 + 4 * 2 = 16 bytes.
std::uint64_t ZVPT_FtypAtom::GetFieldsSize() { return 8 + 4 * m_compatibleBrands.GetItemCount(); }

int ZVPT_FtypAtom::WriteFields(ZVPT_ByteStream& stream) {
    int result = stream.WriteUI32(m_majorBrand);
    if (ZVPT_SUCCEEDED(result)) result = stream.WriteUI32(m_minorVersion);
    for (std::uint64_t i = 0; ZVPT_SUCCEEDED(result) && i < m_compatibleBrands.GetItemCount(); ++i) {
        result = stream.WriteUI32(m_compatibleBrands[i]);
    }
    return result;
}

}  // namespace kelm
