#pragma once

#include <cstdint>
#include <memory>

#include "recording/trackfile/ZVPT_ContainerAtom.h"

namespace kelm {

class ZVPT_AtomFactory;

// 'zvpc' (plain container): one data atom per recorded action, in history order.
class ZVPT_ZvpcAtom final : public ZVPT_ContainerAtom {
public:
    // Empty, size 8.
    ZVPT_ZvpcAtom();
    static std::unique_ptr<ZVPT_ZvpcAtom> Create(ZVPT_ByteStream& stream, std::uint32_t size32, std::uint64_t size,
                                                 ZVPT_AtomFactory& factory);

private:
    explicit ZVPT_ZvpcAtom(const ZVPT_ReadHeader& header);
};

}  // namespace kelm
