/*
 * Holds the top-level atoms of a pen-track file as children, with pointers to the file-type,
 * data-header and content atoms among them. ParseAtoms reads atoms off the stream, appends each
 * one and points the shortcuts at them by type. Each setter replaces one child at a fixed position
 * and resets its shortcut, and OnChildRemoved clears a shortcut whose child leaves. WriteAtoms and
 * GetTotalFieldsSize look only at the three shortcut atoms, so any other child is kept in memory
 * but is neither counted nor written.
 */
#include "recording/trackfile/ZVPT_File.h"

#include "recording/trackfile/ZVPT_AtomFactory.h"
#include "recording/trackfile/ZVPT_ByteStream.h"
#include "recording/trackfile/ZVPT_DataHeaderAtom.h"
#include "recording/trackfile/ZVPT_FourCC.h"
#include "recording/trackfile/ZVPT_FtypAtom.h"
#include "recording/trackfile/ZVPT_Result.h"
#include "recording/trackfile/ZVPT_StrokeDataAtom.h"
#include "recording/trackfile/ZVPT_ZvpcAtom.h"

namespace kelm {

ZVPT_File::~ZVPT_File() = default;

std::uint64_t ZVPT_File::GetTotalFieldsSize() {
    std::uint64_t total = 0;
    if (m_fileType != nullptr) total += m_fileType->GetFieldsSize();
    if (m_dataHeader != nullptr) total += m_dataHeader->GetFieldsSize();
    if (m_content != nullptr) total += m_content->GetFieldsSize();
    return total;
}

void ZVPT_File::OnChildRemoved(ZVPT_Atom* child) {
    if (child == m_fileType) m_fileType = nullptr;
    if (child == m_dataHeader) m_dataHeader = nullptr;
    if (child == m_content) m_content = nullptr;
}

int ZVPT_File::SetFileType() {
    if (m_fileType != nullptr) {
        std::unique_ptr<ZVPT_Atom> old;
        RemoveChild(m_fileType, old);
    }
    auto fileType = std::make_unique<ZVPT_FtypAtom>();
    ZVPT_FtypAtom* added = fileType.get();
    std::unique_ptr<ZVPT_Atom> child = std::move(fileType);
    // Position 0 puts the file type ahead of every other child.
    int result = AddChild(child, 0);
    if (ZVPT_SUCCEEDED(result)) m_fileType = added;
    return result;
}

namespace {

int InsertAt(ZVPT_AtomParent& parent, std::unique_ptr<ZVPT_Atom>& child, int position) {
    // A position past the last child becomes -1, an append: with one child, position 2 appends it
    // as the second child.
    if (parent.GetChildCount() < static_cast<std::uint64_t>(position)) position = -1;
    return parent.AddChild(child, position);
}

}  // namespace

int ZVPT_File::SetDataHeader(std::unique_ptr<ZVPT_DataHeaderAtom> header) {
    if (m_dataHeader != nullptr) {
        std::unique_ptr<ZVPT_Atom> old;
        RemoveChild(m_dataHeader, old);
    }
    if (!header) return ZVPT_SUCCESS;
    ZVPT_DataHeaderAtom* added = header.get();
    std::unique_ptr<ZVPT_Atom> child = std::move(header);
    // Position 1 places the header after the first child, which is the file type when there is
    // one.
    int result = InsertAt(*this, child, 1);
    if (ZVPT_SUCCEEDED(result)) m_dataHeader = added;
    return result;
}

int ZVPT_File::SetContent(std::unique_ptr<ZVPT_ZvpcAtom> content) {
    if (m_content != nullptr) {
        std::unique_ptr<ZVPT_Atom> old;
        RemoveChild(m_content, old);
    }
    if (!content) return ZVPT_SUCCESS;
    ZVPT_ZvpcAtom* added = content.get();
    std::unique_ptr<ZVPT_Atom> child = std::move(content);
    int result = InsertAt(*this, child, 2);
    if (ZVPT_SUCCEEDED(result)) m_content = added;
    return result;
}

namespace {

// Sets how the default factory reads stroke points for one parse.
class StrokeReadFormScope {
public:
    // Saves the factory's current form and restores it on destruction, so every exit from
    // ParseAtoms, a break included, leaves the shared default factory as it found it.
    explicit StrokeReadFormScope(ZVPT_StrokeReadForm form)
        : m_factory(ZVPT_DefaultAtomFactory::Get()), m_previous(m_factory.GetStrokeReadForm()) {
        m_factory.SetStrokeReadForm(form);
    }
    ~StrokeReadFormScope() { m_factory.SetStrokeReadForm(m_previous); }
    StrokeReadFormScope(const StrokeReadFormScope&) = delete;
    StrokeReadFormScope& operator=(const StrokeReadFormScope&) = delete;

private:
    ZVPT_AtomFactory& m_factory;
    ZVPT_StrokeReadForm m_previous;
};

}  // namespace

int ZVPT_File::ParseAtoms(ZVPT_ByteStream& stream) { return ParseAtoms(stream, ZVPT_StrokeReadForm::kEntries); }

int ZVPT_File::ParseAtoms(ZVPT_ByteStream& stream, ZVPT_StrokeReadForm strokeForm) {
    StrokeReadFormScope scope(strokeForm);
    for (;;) {
        std::uint64_t position = 0;
        if (ZVPT_FAILED(stream.Tell(position))) break;
        std::unique_ptr<ZVPT_Atom> atom;
        // Any failure, the end of the stream included, ends the loop, and the parse still reports
        // ZVPT_SUCCESS even when no atom was read.
        if (ZVPT_FAILED(ZVPT_AtomFactory::CreateAtomFromStreamEnd(stream, atom))) break;
        ZVPT_Atom* added = atom.get();
        if (ZVPT_FAILED(AppendReadChild(atom))) break;
        // The shortcut is set only after the append succeeded, so it points at an atom the file
        // holds.
        switch (added->GetType()) {
            case ZVPT_ATOM_TYPE_FTYP: m_fileType = dynamic_cast<ZVPT_FtypAtom*>(added); break;
            case ZVPT_ATOM_TYPE_ZVPH: m_dataHeader = dynamic_cast<ZVPT_DataHeaderAtom*>(added); break;
            case ZVPT_ATOM_TYPE_ZVPC: m_content = dynamic_cast<ZVPT_ZvpcAtom*>(added); break;
            default: break;
        }
    }
    return ZVPT_SUCCESS;
}

int ZVPT_File::WriteAtoms(ZVPT_ByteStream& stream) {
    // Only these three atoms are written, in this order; other children are not.
    ZVPT_Atom* atoms[] = {m_fileType, m_dataHeader, m_content};
    for (ZVPT_Atom* atom : atoms) {
        if (atom == nullptr) continue;
        int result = atom->Write(stream);
        if (ZVPT_FAILED(result)) return result;
    }
    return ZVPT_SUCCESS;
}

}  // namespace kelm
