// Reads one setting's value text (base value and input curves) for the
// setting chosen by the first byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "brush/HardPenProperties.h"

// The first byte picks the setting modulo the setting count, so every byte value names a valid
// index; the remaining bytes are the value text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int index = data[0] % kelm::kBrushSettingCount;
    const std::string_view value(reinterpret_cast<const char*>(data + 1), size - 1);
    auto properties = kelm::HardPenProperties::CreateDetached();
    // Parsing empty text first gives every setting its default state, so only the one value parsed
    // next can change anything.
    properties->ResetAndParseBrushText("");
    properties->ParseSettingValue(index, value);
    const kelm::BrushMapping& mapping = properties->Mappings().mappings[index];
    int inUse = 0;
    // Each curve count must lie in 0..kMaxPoints, and curvesInUse must equal the number of curves
    // with a nonzero count.
    for (const kelm::InputCurve& c : mapping.curves) {
        if (c.count < 0 || c.count > kelm::InputCurve::kMaxPoints) std::abort();
        if (c.count != 0) ++inUse;
    }
    if (inUse != mapping.curvesInUse) std::abort();
    // The current value must equal the base value, except when it is NaN: only NaN compares
    // unequal to itself, and NaN never equals the base value.
    if (properties->GetCurrentValue(index) != mapping.baseValue &&
        !(properties->GetCurrentValue(index) != properties->GetCurrentValue(index))) {
        std::abort();
    }
    (void)properties->FormatSettingLine(index);
    return 0;
}
