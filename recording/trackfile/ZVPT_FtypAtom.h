#pragma once

#include <cstdint>
#include <memory>

#include "recording/trackfile/ZVPT_Array.h"
#include "recording/trackfile/ZVPT_Atom.h"

namespace kelm {

// 'ftyp': major brand, minor version, compatible brands (UI32 each).
class ZVPT_FtypAtom final : public ZVPT_Atom {
public:
    // The default file type: 'kelm', minor version 1, no compatible brands.
    ZVPT_FtypAtom();
    // From the stream standing after the header; null when the atom is shorter
    // than its fixed fields.
    static std::unique_ptr<ZVPT_FtypAtom> Create(ZVPT_ByteStream& stream, std::uint32_t size32, std::uint64_t size);

    int WriteFields(ZVPT_ByteStream& stream) override;
    std::uint64_t GetFieldsSize() override;

    std::uint32_t GetMajorBrand() const { return m_majorBrand; }
    void SetMajorBrand(std::uint32_t brand) { m_majorBrand = brand; }
    std::uint32_t GetMinorVersion() const { return m_minorVersion; }
    void SetMinorVersion(std::uint32_t version) { m_minorVersion = version; }
    const ZVPT_Array<unsigned int>& GetCompatibleBrands() const { return m_compatibleBrands; }
    int AddCompatibleBrand(std::uint32_t brand);

private:
    explicit ZVPT_FtypAtom(const ZVPT_ReadHeader& header);

    std::uint32_t m_majorBrand = 0;
    std::uint32_t m_minorVersion = 0;
    ZVPT_Array<unsigned int> m_compatibleBrands;
};

}  // namespace kelm
