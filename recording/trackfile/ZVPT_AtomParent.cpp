/*
 * Keeps a parent's children in an owned linked list and edits that list through AddChild,
 * RemoveChild and DeleteChild. These move ownership in and out through unique_ptr, then call the
 * OnChild hooks so that a container can resize itself. AppendReadChild links an atom without any
 * hook, for children loaded from a stream. Lookups go by type and per-type index through
 * ZVPT_AtomFinder. FindChild chains such lookups along a slash-separated path and can create
 * missing containers on the way.
 */
#include "recording/trackfile/ZVPT_AtomParent.h"

#include <algorithm>

#include "recording/trackfile/ZVPT_AtomVisitors.h"
#include "recording/trackfile/ZVPT_ContainerAtom.h"
#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {

// Each child belongs to the list from the moment it is released into it, so the children go with
// the parent.
ZVPT_AtomParent::~ZVPT_AtomParent() { m_children.DeleteReferences(); }

int ZVPT_AtomParent::AddChild(std::unique_ptr<ZVPT_Atom>& atom, int position) {
    // A linked atom is refused before any walk, so a child is never moved from one parent to
    // another here.
    if (!atom || atom->GetParent() != nullptr) return ZVPT_ERROR_INVALID_PARAMETER;
    // An atom may not become its own descendant.
    for (ZVPT_AtomParent* parent = this; parent != nullptr;) {
        ZVPT_Atom* asAtom = parent->AsAtom();
        if (asAtom == nullptr) break;
        if (asAtom == atom.get()) return ZVPT_ERROR_INVALID_PARAMETER;
        parent = asAtom->GetParent();
    }
    // Nesting depth plus the subtree's height bounds the deepest level after insertion; e.g. an
    // empty container (height 1) added to a file (depth 0) reaches 1.
    if (GetNestingDepth() + atom->GetTreeHeight() > kZvptMaxAtomDepth) return ZVPT_ERROR_INVALID_PARAMETER;

    // after stays null for position 0, which InsertAfter takes as the head.
    ZVPT_List<ZVPT_Atom>::Item* after = nullptr;
    if (position == -1) {
        after = m_children.GetLastItem();
    } else if (position < 0) {
        // Only -1 has a meaning among the negative positions.
        return ZVPT_ERROR_OUT_OF_RANGE;
    } else if (position > 0) {
        after = m_children.GetFirstItem();
        // Position k walks k - 1 steps from the first item, so position 3 lands on the third child
        // and inserts after it.
        for (int k = 1; k < position && after != nullptr; ++k) after = after->m_next;
        if (after == nullptr) return ZVPT_ERROR_OUT_OF_RANGE;
    }
    int result = m_children.InsertAfter(after, atom.get());
    if (ZVPT_FAILED(result)) return result;
    // Ownership leaves the caller only after the list accepted the atom, so a failed insert leaves
    // the atom with the caller.
    ZVPT_Atom* added = atom.release();
    added->SetParent(this);
    OnChildAdded(added);
    return ZVPT_SUCCESS;
}

int ZVPT_AtomParent::AppendReadChild(std::unique_ptr<ZVPT_Atom>& atom) {
    int result = m_children.Add(atom.get());
    if (ZVPT_FAILED(result)) return result;
    ZVPT_Atom* added = atom.release();
    added->SetParent(this);
    return ZVPT_SUCCESS;
}

int ZVPT_AtomParent::RemoveChild(ZVPT_Atom* atom, std::unique_ptr<ZVPT_Atom>& removed) {
    if (atom == nullptr || atom->GetParent() != this) return ZVPT_ERROR_INVALID_PARAMETER;
    int result = m_children.Remove(atom);
    if (ZVPT_FAILED(result)) return result;
    atom->SetParent(nullptr);
    // Ownership passes to removed before OnChildRemoved runs, so the atom stays alive while the
    // hook reads its size.
    removed.reset(atom);
    OnChildRemoved(atom);
    return ZVPT_SUCCESS;
}

int ZVPT_AtomParent::DeleteChild(std::uint32_t type, std::uint32_t index) {
    ZVPT_Atom* atom = GetChild(type, index);
    if (atom == nullptr) return ZVPT_FAILURE;
    std::unique_ptr<ZVPT_Atom> removed;
    // The atom is deleted when removed goes out of scope; if RemoveChild failed, removed is empty
    // and nothing is deleted.
    return RemoveChild(atom, removed);
}

// The base has no keyed children and always returns null.
ZVPT_Atom* ZVPT_AtomParent::GetChildByKey(std::uint32_t, std::uint32_t) { return nullptr; }

ZVPT_Atom* ZVPT_AtomParent::GetChild(std::uint32_t type, std::uint32_t index) {
    // The finder counts its index down on each match of the type, so every search needs a fresh
    // one.
    ZVPT_AtomFinder finder(type, index);
    return m_children.Find(finder);
}

ZVPT_Atom* ZVPT_AtomParent::FindChild(const char* path, bool autoCreate, bool autoCreateFull) {
    if (path == nullptr || *path == '\0') return nullptr;
    ZVPT_AtomParent* parent = this;
    const char* at = path;
    for (;;) {
        for (int i = 0; i < 4; ++i) {
            if (at[i] == '\0') return nullptr;
        }
        // The four characters pack big-endian into the type, with the first character in the top
        // byte.
        std::uint32_t type = (std::uint32_t{static_cast<unsigned char>(at[0])} << 24) |
                             (std::uint32_t{static_cast<unsigned char>(at[1])} << 16) |
                             (std::uint32_t{static_cast<unsigned char>(at[2])} << 8) |
                             std::uint32_t{static_cast<unsigned char>(at[3])};
        at += 4;
        std::uint32_t index = 0;
        if (*at == '[') {
            ++at;
            const char* digits = at;
            std::uint64_t value = 0;
            while (*at >= '0' && *at <= '9') {
                value = value * 10 + static_cast<std::uint64_t>(*at - '0');
                // Checked after every digit, so an index past 32 bits fails long before the 64-bit
                // value itself could overflow.
                if (value > 0xFFFFFFFFu) return nullptr;
                ++at;
            }
            // Empty brackets, or a missing closing bracket, reject the whole path.
            if (at == digits || *at != ']') return nullptr;
            index = static_cast<std::uint32_t>(value);
            ++at;
            if (*at != '\0') ++at;  // one separator after "]"
        } else if (*at == '/') {
            ++at;
        } else if (*at != '\0') {
            return nullptr;
        }
        // A segment is last when the text ends right after its type or its "]"; e.g. in
        // "abcd[2]/efgh" the first segment has index 2 and is not last, and the second is last.
        bool last = at[0] == '\0' && at[-1] != '/';
        if (at[0] == '\0' && at[-1] == '/') return nullptr;  // the path ends right after a separator

        ZVPT_Atom* atom = parent->GetChild(type, index);
        if (atom == nullptr) {
            // A missing index 0 means no child of that type exists, so an appended container
            // becomes exactly that index 0; higher indexes cannot be made this way.
            if (!autoCreate || index != 0) return nullptr;
            std::unique_ptr<ZVPT_Atom> created =
                std::make_unique<ZVPT_ContainerAtom>(type, autoCreateFull, std::uint32_t{0}, std::uint32_t{0});
            atom = created.get();
            // AddChild runs the parent's OnChildAdded, so the sizes up the chain include the new
            // container; on failure created still owns it and deletes it.
            if (ZVPT_FAILED(parent->AddChild(created, -1))) return nullptr;
        }
        if (last) return atom;
        // Only containers can hold further segments; any other atom ends the walk with null.
        auto* container = dynamic_cast<ZVPT_ContainerAtom*>(atom);
        if (container == nullptr) return nullptr;
        parent = container;
    }
}

// The base hooks do nothing; ZVPT_ContainerAtom overrides them to keep its size current.
void ZVPT_AtomParent::OnChildChanged(ZVPT_Atom*) {}
void ZVPT_AtomParent::OnChildAdded(ZVPT_Atom*) {}
void ZVPT_AtomParent::OnChildRemoved(ZVPT_Atom*) {}

// A container's GetTreeHeight adds one to this for itself.
int ZVPT_AtomParent::GetChildrenHeight() const {
    int height = 0;
    for (auto* item = m_children.GetFirstItem(); item != nullptr; item = item->m_next) {
        height = std::max(height, item->m_value->GetTreeHeight());
    }
    return height;
}

}  // namespace kelm
