/*
 * Builds the path of a named file in the trackfile folder under KELM_TEST_DATA_DIR.
 */
#include "tests/recording/trackfile/TrackFileTestSupport.h"

namespace kelm::test {

std::filesystem::path DataPath(const std::string& name) {
    return std::filesystem::path(KELM_TEST_DATA_DIR) / "trackfile" / name;
}

}  // namespace kelm::test
