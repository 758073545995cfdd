/*
 * Visitors that ZVPT_List applies to atoms: a finder for lookups by type and index, two size
 * summers, and a writer that checks each atom's output against its stored size.
 */
#include "recording/trackfile/ZVPT_AtomVisitors.h"

#include "recording/trackfile/ZVPT_ByteStream.h"
#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {

namespace {

constexpr std::uint64_t kMaxPadding = 1024;

}  // namespace

int ZVPT_AtomFinder::Test(ZVPT_Atom* atom) {
    if (atom == nullptr || atom->GetType() != m_type) return -1;
    // Returns 0 on the wanted match; each earlier match of the type counts m_index down, so one
    // search uses the finder up.
    if (m_index == 0) return 0;
    --m_index;
    return -1;
}

int ZVPT_AtomSizeAdder::Action(ZVPT_Atom* atom) {
    m_total += atom->GetSize();
    return ZVPT_SUCCESS;
}

int ZVPT_AtomListSizeCalculator::Action(ZVPT_Atom* atom) {
    m_total += atom->ComputeSize();
    return ZVPT_SUCCESS;
}

int ZVPT_AtomListWriter::Action(ZVPT_Atom* atom) {
    std::uint64_t before = 0;
    int result = m_stream.Tell(before);
    if (ZVPT_FAILED(result)) return result;
    result = atom->Write(m_stream);
    if (ZVPT_FAILED(result)) return result;
    std::uint64_t after = 0;
    result = m_stream.Tell(after);
    if (ZVPT_FAILED(result)) return result;
    // The written count comes from the stream positions around Write; e.g. a stored size of 40
    // with 36 written gets 4 zero bytes, while writing past the size or falling more than 1024
    // short fails.
    if (after < before) return ZVPT_FAILURE;
    std::uint64_t written = after - before;
    std::uint64_t size = atom->GetSize();
    if (written == size) return ZVPT_SUCCESS;
    if (written > size || size - written > kMaxPadding) return ZVPT_FAILURE;
    static constexpr std::uint8_t kZeros[kMaxPadding] = {};
    return m_stream.WriteFully(kZeros, static_cast<std::uint32_t>(size - written));
}

}  // namespace kelm
