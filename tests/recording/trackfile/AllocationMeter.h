#pragma once

#include <cstddef>

namespace kelm::test {

// Counts the bytes held through operator new in this test program.
class AllocationMeter {
public:
    AllocationMeter();
    // The most held at any time since construction, above what was held then.
    std::size_t PeakBytes() const;
    // Allocations made since construction.
    std::size_t Allocations() const;

private:
    std::size_t m_start;
    std::size_t m_startAllocations;
};

}  // namespace kelm::test
