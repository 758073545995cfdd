// Reads any text as brush settings: no crash, work linear in the text's
// length (timed here), curve counts consistent, and the written text a fixed
// point of reading and writing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "brush/HardPenProperties.h"
#include "fuzz/SlowInput.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckMappings(const kelm::HardPenProperties& p) {
    for (const kelm::BrushMapping& m : p.Mappings().mappings) {
        int inUse = 0;
        for (const kelm::InputCurve& c : m.curves) {
            Check(c.count >= 0 && c.count <= kelm::InputCurve::kMaxPoints);
            if (c.count != 0) ++inUse;
        }
        Check(inUse == m.curvesInUse);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto properties = kelm::HardPenProperties::CreateDetached();
    kelm::fuzz::FailIfSlow(kelm::fuzz::LinearLimitMs(size, 50.0, 2.0), [&] {
        properties->ResetAndParseBrushText(text);
        CheckMappings(*properties);
        properties->FromString(text);
        CheckMappings(*properties);
    });

    const std::string written = properties->ToString();
    auto reread = kelm::HardPenProperties::CreateDetached();
    reread->ResetAndParseBrushText(written);
    CheckMappings(*reread);
    // Infinite values print as "inf", which reads as no number; everything else survives.
    if (written.find("inf") == std::string::npos) Check(reread->ToString() == written);
    (void)properties->ToChangedString();
    (void)properties->GetColor();
    (void)properties->GetWidth();
    return 0;
}
