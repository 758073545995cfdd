#pragma once

#include <cstdint>

#include "recording/trackfile/ZVPT_Atom.h"
#include "recording/trackfile/ZVPT_AtomParent.h"

namespace kelm {

class ZVPT_AtomFactory;

// An atom whose content is its children, written one after another. Its size
// follows every change of its children and is passed up to its own parent.
class ZVPT_ContainerAtom : public ZVPT_Atom, public ZVPT_AtomParent {
public:
    // An empty container for writing (size 8, or 12 when full).
    ZVPT_ContainerAtom(std::uint32_t type, bool full, std::uint32_t version = 0, std::uint32_t flags = 0);

    int WriteFields(ZVPT_ByteStream& stream) override;
    std::uint64_t GetFieldsSize() override;
    void OnChildChanged(ZVPT_Atom* child) override;
    void OnChildAdded(ZVPT_Atom* child) override;
    void OnChildRemoved(ZVPT_Atom* child) override;
    int GetTreeHeight() const override;
    int GetNestingDepth() const override;
    ZVPT_Atom* AsAtom() override { return this; }

    // Reads children from the next `bytes` bytes of the stream until the factory
    // fails; the children read so far stay, and the container keeps its size.
    void ReadChildren(ZVPT_ByteStream& stream, std::uint64_t bytes, ZVPT_AtomFactory& factory);

protected:
    // For reading, with the resolved size.
    ZVPT_ContainerAtom(std::uint32_t type, std::uint32_t size32, std::uint64_t size, bool full, std::uint32_t version,
                       std::uint32_t flags);

private:
    void SetContentSize(std::uint64_t contentSize);
};

}  // namespace kelm
