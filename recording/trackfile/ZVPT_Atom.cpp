/*
 * Keeps an atom's size either in the 32-bit field or, with that field set to 1, in the 64-bit
 * field, and writes the header in that layout. Sizes come from GetFieldsSize plus the header
 * bytes; an atom in the 64-bit form keeps it through UpdateSize and SetSize, so a file read in
 * that form is written the same way. The parent link lets a size change reach the container and
 * lets an atom remove itself from it.
 */
#include "recording/trackfile/ZVPT_Atom.h"

#include <limits>

#include "recording/trackfile/ZVPT_AtomParent.h"
#include "recording/trackfile/ZVPT_ByteStream.h"
#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {

namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

}  // namespace

ZVPT_Atom::ZVPT_Atom(std::uint32_t type, bool full, std::uint32_t version, std::uint32_t flags)
    : m_type(type), m_full(full), m_version(version), m_flags(flags) {
    // A new atom starts at its bare header size, 8 or 12, in the 32-bit form.
    m_size32 = full ? 12 : 8;
}

ZVPT_Atom::ZVPT_Atom(std::uint32_t type, std::uint32_t size32, std::uint64_t size, bool full, std::uint32_t version,
                     std::uint32_t flags)
    : m_type(type), m_full(full), m_version(version), m_flags(flags) {
    // A header read in the 64-bit form stays in it even when the size would fit in 32 bits.
    if (size32 == 1 || size > kMax32) {
        SetSize64Form(size);
    } else {
        m_size32 = static_cast<std::uint32_t>(size);
    }
}

std::uint32_t ZVPT_Atom::GetHeaderSize() const { return 8 + (m_full ? 4 : 0) + (m_size32 == 1 ? 8 : 0); }

int ZVPT_Atom::Write(ZVPT_ByteStream& stream) {
    UpdateSize();
    int result = WriteHeader(stream);
    if (ZVPT_FAILED(result)) return result;
    return WriteFields(stream);
}

int ZVPT_Atom::WriteHeader(ZVPT_ByteStream& stream) {
    std::uint8_t bytes[20];
    std::uint32_t used = 0;
    ZVPT_UI32ToBytes(m_size32, bytes);
    ZVPT_UI32ToBytes(m_type, bytes + 4);
    used = 8;
    if (m_size32 == 1) {
        ZVPT_UI64ToBytes(m_size64, bytes + used);
        used += 8;
    }
    if (m_full) {
        // The version fills the top 8 bits and the flags the low 24; version 1 with flags 0x000002
        // is written as 0x01000002.
        ZVPT_UI32ToBytes((m_version << 24) | (m_flags & 0xFFFFFFu), bytes + used);
        used += 4;
    }
    return stream.WriteFully(bytes, used);
}

std::uint64_t ZVPT_Atom::ComputeSize() {
    std::uint64_t base = 8 + (m_full ? 4 : 0);
    std::uint64_t fields = GetFieldsSize();
    // A full atom has base 12: fields of 0xFFFFFFF3 bytes still fit the 32-bit field (total
    // 0xFFFFFFFF), while 0xFFFFFFF4 bytes need the wide form, which adds 8 header bytes.
    bool wide = m_size32 == 1 || fields > kMax32 - base;
    return fields + base + (wide ? 8 : 0);
}

void ZVPT_Atom::UpdateSize() {
    std::uint64_t base = 8 + (m_full ? 4 : 0);
    std::uint64_t fields = GetFieldsSize();
    if (m_size32 == 1 || fields > kMax32 - base) {
        SetSize64Form(fields + base + 8);
    } else {
        m_size32 = static_cast<std::uint32_t>(fields + base);
        m_size64 = 0;
    }
}

void ZVPT_Atom::SetSize(std::uint64_t size) {
    // The 64-bit form, once taken, is kept for small sizes too; otherwise only a size above 32
    // bits switches to it.
    if ((m_size32 == 1 && size <= kMax32) || size > kMax32) {
        SetSize64Form(size);
    } else {
        m_size32 = static_cast<std::uint32_t>(size);
        m_size64 = 0;
    }
}

void ZVPT_Atom::SetSize64Form(std::uint64_t size) {
    m_size32 = 1;
    m_size64 = size;
}

void ZVPT_Atom::NotifySizeChanged() {
    UpdateSize();
    if (m_parent != nullptr) m_parent->OnChildChanged(this);
}

void ZVPT_Atom::SetParent(ZVPT_AtomParent* parent) { m_parent = parent; }

ZVPT_AtomParent* ZVPT_Atom::GetParent() const { return m_parent; }

int ZVPT_Atom::Detach(std::unique_ptr<ZVPT_Atom>& out) {
    // Without a parent out is left as it was and the call still succeeds.
    if (m_parent == nullptr) return ZVPT_SUCCESS;
    return m_parent->RemoveChild(this, out);
}

}  // namespace kelm
