#pragma once

#include <functional>

namespace kelm::gfx::test {

// Under a sanitizer the allocator's shadow and quarantine swamp what a
// measurement is about.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentSizesMeanSomething = false;
#else
constexpr bool kResidentSizesMeanSomething = true;
#endif

// The resident memory, in KiB, that `work` adds at its peak to what the process
// held when it started, measured in a forked child whose high-water mark is
// reset first (so what the parent held before does not count). -1 when the
// work reports failure or the machine cannot tell.
long ChildPeakKiB(const std::function<bool()>& work);

// Likewise the address space `work` adds at its peak: what it reserves,
// whether or not a page of it is ever touched.
long ChildPeakReservedKiB(const std::function<bool()>& work);

}  // namespace kelm::gfx::test
