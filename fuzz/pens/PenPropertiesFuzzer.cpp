// The pens' properties texts: any text must read without fault, in time
// linear in its length, print back in the grammar it came from, and read back
// to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/SlowInput.h"
#include "pens/ChinesePenProperties.h"
#include "pens/PropertiesText.h"
#include "pens/SpeedPenProperties.h"

namespace {

template <typename Properties>
void CheckRoundTrip(const std::string& text) {
    Properties first;
    first.FromString(text);
    const std::string printed = first.ToString();
    Properties second;
    second.FromString(printed);
    if (second.ToString() != printed) std::abort();
    // A partial text keeps every value it does not name.
    second.FromString(text);
    if (second.ToString() != printed) std::abort();
    first.GetValue(text);
    first.SetValue("hardness", text);
    first.SetValue("need.deform", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kelm::fuzz::FailIfSlow(kelm::fuzz::LinearLimitMs(size, 50.0, 2.0), [&] {
        CheckRoundTrip<kelm::ChinesePenProperties>(text);
        CheckRoundTrip<kelm::SpeedPenProperties>(text);
        (void)kelm::PropertiesText::ReadInt(text);
        (void)kelm::PropertiesText::ReadUnsigned(text);
        (void)kelm::PropertiesText::FormatReal(kelm::PropertiesText::ReadDouble(text));
    });
    return 0;
}
