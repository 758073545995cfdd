// Calls a test interface's members through IDispatch::Invoke with arbitrary
// DISPIDs, flags and argument variants (by value, by reference, arrays,
// texts), and reads arbitrary registry and type library files: the COM
// layer's outside input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/com/Registry.h"
#include "platform/com/TypeLib.h"
#include "fuzz/com/FuzzArguments.h"
#include "tests/platform/com/TestAutomationObject.h"

using namespace kelm::com;
using namespace kelm::com::fuzzing;

namespace {

constexpr DISPID kDispids[] = {1, 2, 3, 4, 5, 6, 101, 102, 103, 104, 105, 106, 107, 108, 0, -3, 999};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t mode = in.Byte() % 8;
    if (mode == 6) {
        Registry registry;
        if (SUCCEEDED(Registry::Parse(in.Rest(), &registry))) {
            Registry again;
            Registry::Parse(registry.ToText(), &again);
        }
        return 0;
    }
    if (mode == 7) {
        ComPtr<ITypeLib> lib;
        if (SUCCEEDED(ParseTypeLib(in.Rest(), lib.ReleaseAndGetAddressOf()))) {
            for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
                ComPtr<ITypeInfo> info;
                lib->GetTypeInfo(i, info.ReleaseAndGetAddressOf());
            }
        }
        return 0;
    }
    static ComPtr<kelm::com::testing::TestAutomationObject> object =
        MakeCom<kelm::com::testing::TestAutomationObject>();
    const DISPID dispid = kDispids[in.Byte() % std::size(kDispids)];
    InvokeArbitrary(*object, in, dispid);
    return 0;
}
