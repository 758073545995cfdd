/*
 * Builds, writes, loads and checks one pen-track file, kept in m_file. BuildFile makes a ZVPT_File
 * with its file type, lets the builder listener fill a new header and content container, and keeps
 * the file only when every step succeeded. SaveFile builds, then writes either straight to a
 * standard stream or, for any other path, into memory whose bytes go to the safe save. LoadFile
 * opens a read stream for LoadStream, which parses the atoms in the chosen stroke read form and
 * then runs ValidateFile, where the loader listener hears begin, header, content and end in that
 * order.
 */
#include "recording/trackfile/ZVPTFileHelper.h"

#include <exception>
#include <string>
#include <vector>

#include "platform/io/SafeSave.h"
#include "recording/trackfile/ZVPTFileBuilderListener.h"
#include "recording/trackfile/ZVPTFileLoaderListener.h"
#include "recording/trackfile/ZVPT_Atom.h"
#include "recording/trackfile/ZVPT_DataHeaderAtom.h"
#include "recording/trackfile/ZVPT_File.h"
#include "recording/trackfile/ZVPT_FileByteStream.h"
#include "recording/trackfile/ZVPT_FourCC.h"
#include "recording/trackfile/ZVPT_FtypAtom.h"
#include "recording/trackfile/ZVPT_MemoryByteStream.h"
#include "recording/trackfile/ZVPT_Result.h"
#include "recording/trackfile/ZVPT_StrokeDataAtom.h"
#include "recording/trackfile/ZVPT_ZvpcAtom.h"

namespace kelm {

ZVPTFileHelper::ZVPTFileHelper(ZVPTFileBuilderListener* builderListener, ZVPTFileLoaderListener* loaderListener)
    : m_builderListener(builderListener), m_loaderListener(loaderListener) {}

ZVPTFileHelper::~ZVPTFileHelper() = default;

bool ZVPTFileHelper::BuildFile() {
    try {
        // Dropped first, so a failed build leaves no file for WriteFile, and the file built or
        // loaded before is gone even when this build fails.
        m_file.reset();
        if (m_builderListener != nullptr) m_builderListener->OnBuildBegin();
        auto file = std::make_unique<ZVPT_File>();
        if (ZVPT_FAILED(file->SetFileType())) return false;

        auto header = std::make_unique<ZVPT_DataHeaderAtom>();
        // With no builder listener the header and content stay empty, yet a file is still built.
        if (m_builderListener != nullptr && !m_builderListener->OnBuildHeader(header.get())) return false;
        if (ZVPT_FAILED(file->SetDataHeader(std::move(header)))) return false;

        auto content = std::make_unique<ZVPT_ZvpcAtom>();
        if (m_builderListener != nullptr && !m_builderListener->OnBuildContent(content.get())) return false;
        if (ZVPT_FAILED(file->SetContent(std::move(content)))) return false;

        // m_file is set only once all three parts are attached, so OnBuildEnd can already reach
        // the finished file through GetFile.
        m_file = std::move(file);
        if (m_builderListener != nullptr) m_builderListener->OnBuildEnd();
        return true;
    } catch (const std::exception&) {
        m_file.reset();
        return false;
    }
}

bool ZVPTFileHelper::WriteFile(ZVPT_ByteStream& stream) {
    // Writes whatever m_file holds, a built file or a loaded one; with neither there is nothing to
    // write.
    if (!m_file) return false;
    try {
        // The short-circuit skips Flush when WriteAtoms failed.
        return ZVPT_SUCCEEDED(m_file->WriteAtoms(stream)) && ZVPT_SUCCEEDED(stream.Flush());
    } catch (const std::exception&) {
        return false;
    }
}

bool ZVPTFileHelper::SaveFile(const std::string& path) {
    if (!BuildFile()) return false;
    if (ZVPT_IsStandardStreamPath(path)) {
        try {
            auto* stream = new ZVPT_FileByteStream(path, ZVPT_FILE_MODE_CREATE);
            ZVPT_StreamReleaser releaser(stream);
            bool written = WriteFile(*stream);
            // Close runs even after a failed write, so the file is not left open; success needs
            // both the write and the close.
            return ZVPT_SUCCEEDED(stream->Close(false)) && written;
        } catch (const KELM_Exception&) {
            return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    // The whole file first: the safe save touches a file that must be written
    // in place only once it knows every byte fits.
    std::vector<std::uint8_t> bytes;
    try {
        auto* memory = new ZVPT_MemoryByteStream();
        ZVPT_StreamReleaser releaser(memory);
        std::uint64_t size = 0;
        // The three top-level atoms' current sizes give a reservation, so the memory stream is
        // sized once rather than grown while writing; a null atom adds nothing.
        for (const ZVPT_Atom* atom : {static_cast<const ZVPT_Atom*>(m_file->GetFileType()),
                                      static_cast<const ZVPT_Atom*>(m_file->GetDataHeader()),
                                      static_cast<const ZVPT_Atom*>(m_file->GetContent())}) {
            if (atom != nullptr) size += atom->GetSize();
        }
        memory->Reserve(size);
        if (!WriteFile(*memory)) return false;
        // The bytes are taken out while the releaser still holds the memory stream, which it
        // releases when the block ends.
        bytes = memory->TakeData();
    } catch (const std::exception&) {
        return false;
    }
    return io::SaveFileBytes(path, bytes) == io::SaveStatus::Ok;
}

bool ZVPTFileHelper::LoadFile(const std::string& path) {
    // Reset before opening, so a path that cannot be opened also leaves no file.
    m_file.reset();
    ZVPT_FileByteStream* stream = nullptr;
    try {
        stream = new ZVPT_FileByteStream(path, ZVPT_FILE_MODE_READ);
    } catch (const KELM_Exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    // Unknown atoms hold their own references; the file stays open while they live.
    ZVPT_StreamReleaser releaser(stream);
    return LoadStream(*stream);
}

bool ZVPTFileHelper::LoadStream(ZVPT_ByteStream& stream) {
    m_file.reset();
    try {
        auto file = std::make_unique<ZVPT_File>();
        // Parsing may throw; m_file is assigned only after it finished, and the catch resets it
        // again.
        file->ParseAtoms(stream, m_strokeReadForm);
        m_file = std::move(file);
    } catch (const std::exception&) {
        m_file.reset();
        return false;
    }
    // Outside the try: the listener calls in ValidateFile are not guarded by it.
    return ValidateFile();
}

bool ZVPTFileHelper::ValidateFile() {
    if (!m_file) return false;
    // OnLoadBegin comes before any check, so a listener can hear a begin with no OnLoadEnd when
    // the file is refused below.
    if (m_loaderListener != nullptr) m_loaderListener->OnLoadBegin();
    ZVPT_FtypAtom* fileType = m_file->GetFileType();
    // A missing file type or a major brand other than ZVPT_BRAND_KELM refuses the file before the
    // listener sees any of it.
    if (fileType == nullptr || fileType->GetMajorBrand() != ZVPT_BRAND_KELM) return false;
    ZVPT_DataHeaderAtom* header = m_file->GetDataHeader();
    if (header == nullptr) return false;
    if (m_loaderListener != nullptr) m_loaderListener->OnLoadHeader(header);
    ZVPT_ZvpcAtom* content = m_file->GetContent();
    if (content == nullptr) return false;
    // The content reaches the listener only after the header was found and applied, so a history
    // is rebuilt on top of the header's settings.
    if (m_loaderListener != nullptr) m_loaderListener->OnLoadContent(content);
    if (m_loaderListener != nullptr) m_loaderListener->OnLoadEnd();
    return true;
}

}  // namespace kelm
