// The pressure-curve text: any text reads without fault; a refused text
// changes nothing; an accepted one prints a text that reads back, and
// text -> curve -> text -> curve is a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/PressureCurveRef.h"

namespace {

kelm::PressureCurveTable Sentinel() {
    kelm::PressureCurveTable table;
    table.count = 2;
    for (int i = 0; i < kelm::PressureCurveTable::kMaxPoints; ++i) {
        table.x[i] = static_cast<float>(i) * 0.5f;
        table.y[i] = -static_cast<float>(i);
    }
    return table;
}

bool SameBits(const kelm::PressureCurveTable& a, const kelm::PressureCurveTable& b) {
    return a.count == b.count && std::memcmp(a.x, b.x, sizeof a.x) == 0 && std::memcmp(a.y, b.y, sizeof a.y) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const kelm::PressureCurveTable sentinel = Sentinel();

    kelm::PressureCurveTable first = sentinel;
    if (!kelm::PressureCurveRef(&first).FromText(text)) {
        if (!SameBits(first, sentinel)) std::abort();
        return 0;
    }
    if (first.count == 1 || first.count < 0 || first.count > kelm::PressureCurveTable::kMaxPoints) std::abort();

    const std::string printed = kelm::PressureCurveRef(&first).ToText();
    kelm::PressureCurveTable second = sentinel;
    if (!kelm::PressureCurveRef(&second).FromText(printed)) std::abort();
    if (second.count != first.count) std::abort();
    const std::string reprinted = kelm::PressureCurveRef(&second).ToText();
    if (reprinted != printed) std::abort();
    kelm::PressureCurveTable third = sentinel;
    if (!kelm::PressureCurveRef(&third).FromText(reprinted) || !SameBits(third, second)) std::abort();
    return 0;
}
