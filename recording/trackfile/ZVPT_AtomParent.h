#pragma once

#include <cstdint>
#include <memory>

#include "recording/trackfile/ZVPT_Atom.h"
#include "recording/trackfile/ZVPT_List.h"

namespace kelm {

// Owns an ordered list of child atoms and deletes them with itself.
class ZVPT_AtomParent {
public:
    ZVPT_AtomParent() = default;
    ZVPT_AtomParent(const ZVPT_AtomParent&) = delete;
    ZVPT_AtomParent& operator=(const ZVPT_AtomParent&) = delete;
    virtual ~ZVPT_AtomParent();

    // Takes the atom (moved out of the pointer) on success. Position -1 appends,
    // 0 inserts at the head, k >= 1 after the k-th child (ZVPT_ERROR_OUT_OF_RANGE
    // when there are fewer). An atom with a parent, an ancestor of this parent, or
    // one that would nest deeper than kZvptMaxAtomDepth gives
    // ZVPT_ERROR_INVALID_PARAMETER. A failure changes nothing.
    virtual int AddChild(std::unique_ptr<ZVPT_Atom>& atom, int position = -1);
    // Hands the child back to the caller through removed.
    virtual int RemoveChild(ZVPT_Atom* atom, std::unique_ptr<ZVPT_Atom>& removed);
    // Removes and deletes the index-th child of that type; ZVPT_FAILURE when absent.
    virtual int DeleteChild(std::uint32_t type, std::uint32_t index);
    virtual ZVPT_Atom* GetChildByKey(std::uint32_t key, std::uint32_t index);
    // The index-th (from 0) child of that type, or null.
    virtual ZVPT_Atom* GetChild(std::uint32_t type, std::uint32_t index);
    // Walks a path of four-character types, each optionally followed by "[index]",
    // separated by "/". With autoCreate a missing segment of index 0 is appended as
    // an empty container (full with version 0 when autoCreateFull).
    virtual ZVPT_Atom* FindChild(const char* path, bool autoCreate, bool autoCreateFull);
    virtual void OnChildChanged(ZVPT_Atom* child);
    virtual void OnChildAdded(ZVPT_Atom* child);
    virtual void OnChildRemoved(ZVPT_Atom* child);

    // The depth of this parent: 0 for a file, an atom's depth for a container.
    virtual int GetNestingDepth() const { return 0; }
    // This parent as an atom, or null when it is none.
    virtual ZVPT_Atom* AsAtom() { return nullptr; }

    const ZVPT_List<ZVPT_Atom>& GetChildren() const { return m_children; }
    std::uint64_t GetChildCount() const { return m_children.GetItemCount(); }

protected:
    // Appends a child read from a stream, without notification: the parent keeps
    // the size it was read with.
    int AppendReadChild(std::unique_ptr<ZVPT_Atom>& atom);
    // The tallest child's height, 0 without children.
    int GetChildrenHeight() const;

    ZVPT_List<ZVPT_Atom> m_children;
};

}  // namespace kelm
