/*
 * Reads, sizes and writes the 'zvph' header, which is 60 bytes of fixed fields followed by child
 * atoms. Two of those children, the pen properties and the image, are tracked by pointers. Create
 * checks that there is room for the version and flags and that the version is 1, then ReadFields
 * reads the fields against the bytes left, reads the children through the factory and points the
 * shortcuts at them. GetFieldsSize and WriteFields take the fixed fields plus only those two
 * children, so the size and the bytes written agree. The setters and OnChildRemoved keep the
 * pointers matching the children.
 */
#include "recording/trackfile/ZVPT_DataHeaderAtom.h"

#include <bit>

#include "recording/trackfile/ZVPT_AtomFactory.h"
#include "recording/trackfile/ZVPT_BoundedRead.h"
#include "recording/trackfile/ZVPT_Convert.h"
#include "recording/trackfile/ZVPT_FourCC.h"
#include "recording/trackfile/ZVPT_ImageAtom.h"
#include "recording/trackfile/ZVPT_PenPropertiesAtom.h"

namespace kelm {

ZVPT_DataHeaderAtom::ZVPT_DataHeaderAtom() : ZVPT_ContainerAtom(ZVPT_ATOM_TYPE_ZVPH, true, 1, 0) {
    // 72 bytes in all, 12 of them ahead of the 60 field bytes.
    SetSize(12 + kFieldBytes);
}

ZVPT_DataHeaderAtom::ZVPT_DataHeaderAtom(const ZVPT_ReadHeader& header)
    : ZVPT_ContainerAtom(ZVPT_ATOM_TYPE_ZVPH, header.size32, header.size, true, 1, header.flags) {}

std::unique_ptr<ZVPT_DataHeaderAtom> ZVPT_DataHeaderAtom::Create(ZVPT_ByteStream& stream, std::uint32_t size32,
                                                                 std::uint64_t size, ZVPT_AtomFactory& factory) {
    std::uint64_t header = ZVPT_PlainHeaderBytes(size32);
    // A header that ends early keeps the fields it holds, the rest 0, like the data atoms.
    if (size < header + 4) return nullptr;
    std::uint64_t bytesLeft = size - header;
    std::uint32_t version = 0;
    std::uint32_t flags = 0;
    if (ZVPT_FAILED(ZVPT_ReadVersionAndFlags(stream, bytesLeft, version, flags)) || version != 1) return nullptr;
    std::unique_ptr<ZVPT_DataHeaderAtom> atom(new ZVPT_DataHeaderAtom(ZVPT_ReadHeader{size32, size, flags}));
    // The result is not checked: a header whose fields run short still comes back, holding the
    // fields it read and 0 for the rest.
    atom->ReadFields(bytesLeft, stream, factory);
    return atom;
}

int ZVPT_DataHeaderAtom::ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream, ZVPT_AtomFactory& factory) {
    ZVPT_DataHeaderFields& f = m_fields;
    // Each read runs only while the ones before it succeeded, so the first field past the atom's
    // end stops the chain and the later fields keep 0.
    int result = ZVPT_ReadBoundedUI64(stream, bytesLeft, f.firstSaveTimeSec);
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedUI64(stream, bytesLeft, f.saveTimeSec);
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedUI32(stream, bytesLeft, f.constant);
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedUI64(stream, bytesLeft, f.totalPlayTimeMs);
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedUI32(stream, bytesLeft, f.viewWidth);
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedUI32(stream, bytesLeft, f.viewHeight);
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedUI32(stream, bytesLeft, f.canvasWidth);
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedUI32(stream, bytesLeft, f.canvasHeight);
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedI32(stream, bytesLeft, f.moveX);
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedI32(stream, bytesLeft, f.moveY);
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedFloat(stream, bytesLeft, f.zoom);
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedUI32(stream, bytesLeft, f.backgroundColor);
    // The zoom is clamped before the failure check, so a zoom that was never read is clamped as
    // well.
    f.zoom = ZVPT_ClampZoom(f.zoom, 1.0f);
    // A short field area returns here, so no children are read.
    if (ZVPT_FAILED(result)) return result;

    ReadChildren(stream, bytesLeft, factory);
    // Whatever ReadChildren leaves is dropped, so the caller sees the atom as wholly consumed.
    bytesLeft = 0;
    // Every child is visited, so when two share a class the later one becomes the shortcut.
    for (auto* item = m_children.GetFirstItem(); item != nullptr; item = item->m_next) {
        if (auto* penProperties = dynamic_cast<ZVPT_PenPropertiesAtom*>(item->m_value)) m_penProperties = penProperties;
        if (auto* image = dynamic_cast<ZVPT_ImageAtom*>(item->m_value)) m_image = image;
    }
    return ZVPT_SUCCESS;
}

std::uint64_t ZVPT_DataHeaderAtom::GetFieldsSize() {
    std::uint64_t size = kFieldBytes;
    // UpdateSize runs first so the size added matches what Write puts out; with neither child the
    // result is 60.
    if (m_penProperties != nullptr) {
        m_penProperties->UpdateSize();
        size += m_penProperties->GetSize();
    }
    if (m_image != nullptr) {
        m_image->UpdateSize();
        size += m_image->GetSize();
    }
    return size;
}

int ZVPT_DataHeaderAtom::WriteFields(ZVPT_ByteStream& stream) {
    const ZVPT_DataHeaderFields& f = m_fields;
    // The offsets follow the field order: the 8-byte fields sit at 0, 8 and 20, the UI32 constant
    // at 16, and the eight 4-byte fields at 28 through 56, 60 bytes in all.
    std::uint8_t bytes[kFieldBytes];
    ZVPT_UI64ToBytes(f.firstSaveTimeSec, bytes);
    ZVPT_UI64ToBytes(f.saveTimeSec, bytes + 8);
    ZVPT_UI32ToBytes(f.constant, bytes + 16);
    ZVPT_UI64ToBytes(f.totalPlayTimeMs, bytes + 20);
    ZVPT_UI32ToBytes(f.viewWidth, bytes + 28);
    ZVPT_UI32ToBytes(f.viewHeight, bytes + 32);
    ZVPT_UI32ToBytes(f.canvasWidth, bytes + 36);
    ZVPT_UI32ToBytes(f.canvasHeight, bytes + 40);
    // The signed offsets and the float zoom go out as their raw 32-bit patterns.
    ZVPT_UI32ToBytes(static_cast<std::uint32_t>(f.moveX), bytes + 44);
    ZVPT_UI32ToBytes(static_cast<std::uint32_t>(f.moveY), bytes + 48);
    ZVPT_UI32ToBytes(std::bit_cast<std::uint32_t>(f.zoom), bytes + 52);
    ZVPT_UI32ToBytes(f.backgroundColor, bytes + 56);
    int result = stream.WriteFully(bytes, kFieldBytes);
    // The pen properties are written before the image, whatever their order among the children.
    if (ZVPT_SUCCEEDED(result) && m_penProperties != nullptr) result = m_penProperties->Write(stream);
    if (ZVPT_SUCCEEDED(result) && m_image != nullptr) result = m_image->Write(stream);
    return result;
}

void ZVPT_DataHeaderAtom::OnChildRemoved(ZVPT_Atom* child) {
    // Clearing the pointers here keeps the shortcuts from pointing at a removed child.
    if (child == m_penProperties) m_penProperties = nullptr;
    if (child == m_image) m_image = nullptr;
    ZVPT_ContainerAtom::OnChildRemoved(child);
}

int ZVPT_DataHeaderAtom::SetPenPropertiesAtom(std::unique_ptr<ZVPT_PenPropertiesAtom> atom) {
    if (m_penProperties != nullptr) {
        std::unique_ptr<ZVPT_Atom> old;
        RemoveChild(m_penProperties, old);
    }
    if (!atom) return ZVPT_SUCCESS;
    ZVPT_PenPropertiesAtom* added = atom.get();
    std::unique_ptr<ZVPT_Atom> child = std::move(atom);
    // -1 appends the child; the shortcut is set only once AddChild has taken the atom.
    int result = AddChild(child, -1);
    if (ZVPT_SUCCEEDED(result)) m_penProperties = added;
    return result;
}

int ZVPT_DataHeaderAtom::SetImageAtom(std::unique_ptr<ZVPT_ImageAtom> atom) {
    if (m_image != nullptr) {
        std::unique_ptr<ZVPT_Atom> old;
        RemoveChild(m_image, old);
    }
    if (!atom) return ZVPT_SUCCESS;
    ZVPT_ImageAtom* added = atom.get();
    std::unique_ptr<ZVPT_Atom> child = std::move(atom);
    int result = AddChild(child, -1);
    if (ZVPT_SUCCEEDED(result)) m_image = added;
    return result;
}

}  // namespace kelm
