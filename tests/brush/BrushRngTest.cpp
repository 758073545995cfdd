/*
 * Checks the brush random generator against the C library's jrand48 over a set of 48-bit start
 * states: raw steps and state, seeding, and the derived Gaussian and uniform draws. ToXsubi and
 * FromXsubi move a state between a 64-bit integer and the three 16-bit words jrand48 works on, low
 * word first. That lets both generators be stepped side by side and their states compared after
 * each step.
 */
#include "brush/BrushRng.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>

namespace kelm {
namespace {

void ToXsubi(std::uint64_t state, unsigned short xsubi[3]) {
    xsubi[0] = static_cast<unsigned short>(state);
    xsubi[1] = static_cast<unsigned short>(state >> 16);
    xsubi[2] = static_cast<unsigned short>(state >> 32);
}

std::uint64_t FromXsubi(const unsigned short xsubi[3]) {
    return std::uint64_t{xsubi[0]} | (std::uint64_t{xsubi[1]} << 16) | (std::uint64_t{xsubi[2]} << 32);
}

// The start states cover zero, the all-ones 48-bit value, the top bit alone and assorted mixed
// patterns.
constexpr std::uint64_t kStates[] = {
    0,           1,          0x5DEECE66D,        0xFFFFFFFFFFFF,       0x123456789ABC,
    0x800000000000, 0x7FFFFFFFFFFF, 0x000100000000, 0xDEADBEEF, 0x0000FFFF0000,
};

TEST(BrushRng, StepsAndOutputsAsJrand48) {
    for (std::uint64_t start : kStates) {
        BrushRng rng;
        rng.SetState(start);
        unsigned short xsubi[3];
        ToXsubi(start, xsubi);
        for (int i = 0; i < 50; ++i) {
            const long expected = jrand48(xsubi);
            ASSERT_EQ(rng.Next(), static_cast<std::int32_t>(expected)) << std::hex << start << " step " << i;
            ASSERT_EQ(rng.GetState(), FromXsubi(xsubi));
        }
    }
}

// Seed XORs its argument with the multiplier and keeps 48 bits, so seeding with the multiplier
// itself gives state 0.
TEST(BrushRng, SeedsByXorWithTheMultiplier) {
    BrushRng rng;
    rng.Seed(0);
    EXPECT_EQ(rng.GetState(), 0x5DEECE66Du);
    rng.Seed(-1);
    EXPECT_EQ(rng.GetState(), (~std::uint64_t{0x5DEECE66D}) & BrushRng::kMask);
    rng.Seed(0x5DEECE66D);
    EXPECT_EQ(rng.GetState(), 0u);
}

TEST(BrushRng, GaussianSumsFourFifteenBitFieldsOfTwoSteps) {
    for (std::uint64_t start : kStates) {
        BrushRng rng;
        rng.SetState(start);
        unsigned short xsubi[3];
        ToXsubi(start, xsubi);
        const auto a = static_cast<std::uint32_t>(jrand48(xsubi));
        const auto b = static_cast<std::uint32_t>(jrand48(xsubi));
        // Each of the two outputs contributes its low 15 bits and bits 16 to 30, so the sum runs
        // from 0 to 131068. The scale and offset map that onto about -3.4641017 to 3.4641017, the
        // bounds the seeded loop checks.
        const double sum = (a & 0x7FFF) + ((a >> 16) & 0x7FFF) + (b & 0x7FFF) + ((b >> 16) & 0x7FFF);
        const auto expected = static_cast<float>(sum * 5.28596089837e-05 - 3.46410161514);
        EXPECT_EQ(rng.NextGaussian(), expected);
    }
    BrushRng rng;
    rng.Seed(0);
    for (int i = 0; i < 10000; ++i) {
        const float z = rng.NextGaussian();
        ASSERT_GE(z, -3.4641017f);
        ASSERT_LE(z, 3.4641017f);
    }
}

TEST(BrushRng, UniformTakesTwentySixAndTwentySevenBitsOfTwoStates) {
    for (std::uint64_t start : kStates) {
        BrushRng rng;
        rng.SetState(start);
        unsigned short xsubi[3];
        ToXsubi(start, xsubi);
        jrand48(xsubi);
        const std::uint64_t s1 = FromXsubi(xsubi);
        jrand48(xsubi);
        const std::uint64_t s2 = FromXsubi(xsubi);
        // The top 26 bits of the first new state and the top 27 bits of the second form a 53-bit
        // integer, which is scaled by 2^-53 into [0, 1).
        const double expected = std::ldexp(static_cast<double>((s1 >> 22) * (1ULL << 27) + (s2 >> 21)), -53);
        const double u = rng.NextUniform();
        EXPECT_EQ(u, expected);
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
}

}  // namespace
}  // namespace kelm
