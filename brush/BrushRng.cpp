/*
 * Implements the 48-bit drand48-style generator. Seed or SetState fixes the state, each Step
 * advances it, and each output uses one or two steps, so results depend on the order of calls.
 */
#include "brush/BrushRng.h"

namespace kelm {

void BrushRng::Seed(std::int64_t seed) {
    m_state = (static_cast<std::uint64_t>(seed) ^ kMultiplier) & kMask;
}

std::uint64_t BrushRng::Step() {
    m_state = (m_state * kMultiplier + kIncrement) & kMask;
    return m_state;
}

std::int32_t BrushRng::Next() {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Step() >> 16));
}

float BrushRng::NextGaussian() {
    const auto a = static_cast<std::uint32_t>(Next());
    const auto b = static_cast<std::uint32_t>(Next());
    // The four fields sum to a value in 0..131068. Scaling and shifting that sum puts its middle
    // near 0.
    const float sum = static_cast<float>((a & 0x7FFF) + ((a >> 16) & 0x7FFF) + (b & 0x7FFF) + ((b >> 16) & 0x7FFF));
    return static_cast<float>(static_cast<double>(sum) * 5.28596089837e-05 - 3.46410161514);
}

double BrushRng::NextUniform() {
    const std::uint64_t s1 = Step();
    const std::uint64_t s2 = Step();
    // Takes the top 26 bits of s1 times 2^27 plus the top 27 bits of s2, which forms a 53-bit
    // integer, then scales it by 2^-53.
    return static_cast<double>((s1 >> 22) * (std::uint64_t{1} << 27) + (s2 >> 21)) * 0x1.0p-53;
}

}  // namespace kelm
