#pragma once

#include <cstdint>

namespace kelm {

// The engine's 48-bit linear congruential generator, stepping as the POSIX
// drand48 family does: state = (state * 0x5DEECE66D + 11) mod 2^48.
class BrushRng {
public:
    static constexpr std::uint64_t kMultiplier = 0x5DEECE66DULL;
    static constexpr std::uint64_t kIncrement = 11;
    static constexpr std::uint64_t kMask = (std::uint64_t{1} << 48) - 1;

    // The low 48 bits become the state.
    void SetState(std::uint64_t state) { m_state = state & kMask; }
    std::uint64_t GetState() const { return m_state; }

    // Seeds from an integer seed: state = (seed XOR 0x5DEECE66D) mod 2^48.
    void Seed(std::int64_t seed);

    // One step; bits 16 to 47 of the new state as a signed 32-bit number.
    std::int32_t Next();

    // An approximately normal number in -2*sqrt(3)..2*sqrt(3), from the sum of
    // four 15-bit fields of two steps.
    float NextGaussian();

    // A uniform number in [0, 1) from 26 + 27 bits of two steps.
    double NextUniform();

private:
    std::uint64_t Step();

    std::uint64_t m_state = 0;
};

}  // namespace kelm
