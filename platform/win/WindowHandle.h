#pragma once

#include <cstdint>

namespace kelm::win {

// A window's handle: a slot index and the slot's generation at creation. A
// slot reused by a later window has a new generation, so an old handle never
// reaches the new window. The null handle (generation 0) names no window.
struct WindowHandle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;

    bool IsNull() const { return generation == 0; }
    friend bool operator==(const WindowHandle&, const WindowHandle&) = default;
};

}  // namespace kelm::win
