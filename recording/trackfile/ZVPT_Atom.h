#pragma once

#include <cstdint>
#include <memory>

namespace kelm {

class ZVPT_AtomParent;
class ZVPT_ByteStream;

// Nesting limit of atom trees, counted from the file: a top-level atom is at depth 1.
// The format needs 2; deeper trees are refused when built and read as unknown atoms.
constexpr int kZvptMaxAtomDepth = 8;

// What a reader learned from an atom's header: the size field as read, the
// resolved size, and the flags of a full atom.
struct ZVPT_ReadHeader {
    std::uint32_t size32;
    std::uint64_t size;
    std::uint32_t flags;
};

// A size-prefixed, type-tagged record: size (UI32; 1 means a UI64 size follows),
// type, [size64], and for full atoms version (UI8) and flags (UI24).
class ZVPT_Atom {
public:
    ZVPT_Atom(const ZVPT_Atom&) = delete;
    ZVPT_Atom& operator=(const ZVPT_Atom&) = delete;
    virtual ~ZVPT_Atom() = default;

    // 8, plus 4 when full, plus 8 in the 64-bit form.
    virtual std::uint32_t GetHeaderSize() const;
    // UpdateSize, WriteHeader, WriteFields; the first failure.
    virtual int Write(ZVPT_ByteStream& stream);
    virtual int WriteHeader(ZVPT_ByteStream& stream);
    virtual int WriteFields(ZVPT_ByteStream& stream) = 0;
    virtual std::uint64_t GetFieldsSize() = 0;
    // Sets the size from the content; the 64-bit form is kept, or taken when the
    // size needs more than 32 bits.
    virtual void UpdateSize();
    virtual void SetParent(ZVPT_AtomParent* parent);
    virtual ZVPT_AtomParent* GetParent() const;
    // Removes the atom from its parent and hands it to out; 0 without a parent.
    virtual int Detach(std::unique_ptr<ZVPT_Atom>& out);
    // 1 for a leaf; 1 + the tallest child for an atom with children.
    virtual int GetTreeHeight() const { return 1; }

    std::uint32_t GetType() const { return m_type; }
    // size64 in the 64-bit form, else size32.
    std::uint64_t GetSize() const { return m_size32 == 1 ? m_size64 : m_size32; }
    std::uint32_t GetSize32() const { return m_size32; }
    std::uint64_t GetSize64() const { return m_size64; }
    bool IsFull() const { return m_full; }
    std::uint32_t GetVersion() const { return m_version; }
    std::uint32_t GetFlags() const { return m_flags; }

    // Sets the whole size and chooses the form as UpdateSize does.
    void SetSize(std::uint64_t size);
    // Puts the atom in the 64-bit form with that size.
    void SetSize64Form(std::uint64_t size);
    // The size UpdateSize would set, without setting it.
    std::uint64_t ComputeSize();

protected:
    // For writing: a plain atom (full = false) or a full one with version and flags;
    // the size starts at the header size.
    ZVPT_Atom(std::uint32_t type, bool full, std::uint32_t version = 0, std::uint32_t flags = 0);
    // For reading: the resolved size, in the 64-bit form when the header was.
    ZVPT_Atom(std::uint32_t type, std::uint32_t size32, std::uint64_t size, bool full, std::uint32_t version,
              std::uint32_t flags);
    // After the content changed: UpdateSize, and the parent hears of it.
    void NotifySizeChanged();

private:
    std::uint32_t m_type;
    std::uint32_t m_size32 = 0;
    std::uint64_t m_size64 = 0;
    bool m_full;
    std::uint32_t m_version;
    std::uint32_t m_flags;
    ZVPT_AtomParent* m_parent = nullptr;
};

}  // namespace kelm
