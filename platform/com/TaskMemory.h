#pragma once

#include <cstddef>
#include <cstdlib>

namespace kelm::com {

// Memory that one side of an interface allocates and the other frees (the
// arrays an interface method hands its caller). Every module and host share
// the C library's heap, so either may free what the other allocated.
inline void* CoTaskMemAlloc(std::size_t bytes) noexcept { return std::malloc(bytes == 0 ? 1 : bytes); }
inline void CoTaskMemFree(void* memory) noexcept { std::free(memory); }

}  // namespace kelm::com
