#pragma once

#include <cstdint>

#include "recording/trackfile/ZVPT_AtomParent.h"

namespace kelm {

class ZVPT_ByteStream;
class ZVPT_DataHeaderAtom;
class ZVPT_FtypAtom;
class ZVPT_ZvpcAtom;
enum class ZVPT_StrokeReadForm : std::uint8_t;

// A whole pen-track file: its top-level atoms, with shortcuts to the file type,
// the data header and the content.
class ZVPT_File final : public ZVPT_AtomParent {
public:
    ZVPT_File() = default;
    ~ZVPT_File() override;

    // The sum of the three shortcut atoms' fields sizes (absent ones count 0).
    virtual std::uint64_t GetTotalFieldsSize();

    // Replaces the file-type atom by a new default one at the head of the children.
    int SetFileType();
    // Replace the header (content) child and shortcut; the new one goes after the
    // first (second) child, or last when there are fewer children.
    int SetDataHeader(std::unique_ptr<ZVPT_DataHeaderAtom> header);
    int SetContent(std::unique_ptr<ZVPT_ZvpcAtom> content);

    // Adds every top-level atom read from the stream until the first failure
    // (normally the end of the stream); the shortcuts follow the last atom of each
    // kind, and an atom of the type but not of the kind's class clears it.
    // Stroke atoms keep their points in the given form.
    int ParseAtoms(ZVPT_ByteStream& stream);
    int ParseAtoms(ZVPT_ByteStream& stream, ZVPT_StrokeReadForm strokeForm);

    // Writes the file type, the header and the content in that order, each only
    // if the one before succeeded; absent ones are skipped. The first failure.
    int WriteAtoms(ZVPT_ByteStream& stream);

    void OnChildRemoved(ZVPT_Atom* child) override;

    ZVPT_FtypAtom* GetFileType() const { return m_fileType; }
    ZVPT_DataHeaderAtom* GetDataHeader() const { return m_dataHeader; }
    ZVPT_ZvpcAtom* GetContent() const { return m_content; }

private:
    ZVPT_FtypAtom* m_fileType = nullptr;  // each one of the children, or null
    ZVPT_DataHeaderAtom* m_dataHeader = nullptr;
    ZVPT_ZvpcAtom* m_content = nullptr;
};

}  // namespace kelm
