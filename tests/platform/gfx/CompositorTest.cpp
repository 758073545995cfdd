#include "platform/gfx/Compositor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace kelm::gfx {
namespace {

// The source-over formula in double precision, rounded per channel (halves up).
ARGB ReferenceOver(ARGB d, ARGB s) {
    const double as = AlphaOf(s) / 255.0, ad = AlphaOf(d) / 255.0;
    const double ao = as + ad * (1 - as);
    if (ao == 0) return d;
    auto channel = [&](int shift) {
        const double cs = ((s >> shift) & 0xFF), cd = ((d >> shift) & 0xFF);
        return static_cast<ARGB>(std::lround((cs * as + cd * ad * (1 - as)) / ao + 1e-9)) << shift;
    };
    return (static_cast<ARGB>(std::lround(ao * 255)) << 24) | channel(16) | channel(8) | channel(0);
}

TEST(Compositor, SourceOverTable) {
    struct Case {
        ARGB dst, src, expected;
    };
    const Case cases[] = {
        {0x00FFFFFF, 0xFF102030, 0xFF102030},  // opaque source replaces
        {0x00FFFFFF, 0x80FF0000, 0x80FF0000},  // over nothing: the source as it is, no white mixed in
        {0x00FFFFFF, 0x00000000, 0x00FFFFFF},  // transparent source: destination kept exactly
        {0xFF0000FF, 0x80FF0000, 0xFF80007F},  // half red over opaque blue
        {0x80000000, 0x80FFFFFF, 0xC0AAAAAA},  // half white over half black
        {0xFFFFFFFF, 0x01000000, 0xFFFEFEFE},
        {0x40204060, 0xFF000000, 0xFF000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlendOver(c.dst, c.src), c.expected) << std::hex << c.dst << " " << c.src;
    }
}

TEST(Compositor, SourceOverMatchesFormulaOverAGrid) {
    for (ARGB sa = 0; sa < 256; sa += 15) {
        for (ARGB da = 0; da < 256; da += 17) {
            for (ARGB c = 0; c < 256; c += 51) {
                const ARGB s = (sa << 24) | (c << 16) | ((255 - c) << 8) | 7;
                const ARGB d = (da << 24) | ((255 - c) << 16) | (c << 8) | 200;
                ASSERT_EQ(BlendOver(d, s), ReferenceOver(d, s)) << std::hex << d << " " << s;
            }
        }
    }
}

TEST(Compositor, PremultipliedSourceMatchesStraight) {
    // Where premultiplying loses nothing, both paths agree.
    for (ARGB sa : {0u, 51u, 128u, 255u}) {
        for (ARGB da : {0u, 85u, 255u}) {
            const ARGB s = (sa << 24) | 0xFFFF00;
            const ARGB d = (da << 24) | 0x00FF80;
            const ARGB viaPremultiplied = BlendOverPremultiplied(d, Premultiply(s));
            const ARGB viaStraight = BlendOver(d, s);
            for (int shift = 0; shift < 32; shift += 8) {
                EXPECT_NEAR(int((viaPremultiplied >> shift) & 0xFF), int((viaStraight >> shift) & 0xFF), 1)
                    << std::hex << d << " " << s;
            }
        }
    }
    EXPECT_EQ(Unpremultiply(Premultiply(0xFF123456)), 0xFF123456u);
    EXPECT_EQ(Unpremultiply(0), 0u);
}

TEST(Compositor, SourceCopyTable) {
    struct Case {
        ARGB dst, src;
        std::uint32_t coverage;
        ARGB expected;
    };
    const Case cases[] = {
        {0xFF000000, 0x00FFFFFF, 255, 0x00FFFFFF},  // full coverage writes as is, transparent too
        {0xFF000000, 0x80FF0000, 255, 0x80FF0000},
        {0xFF000000, 0x80FF0000, 0, 0xFF000000},
        {0xFF0000FF, 0xFFFF0000, 128, 0xFF80007F},  // an edge mixes by coverage
        {0xFF0000FF, 0x00000000, 128, 0x7F0000FF},  // erasing edge lowers alpha, keeps colour
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopyWithCoverage(c.dst, c.src, c.coverage), c.expected) << std::hex << c.dst << " " << c.src;
    }
}

TEST(Compositor, MaskSkipsZeroCoverageAndFillsFullSpans) {
    auto bitmap = Bitmap::Create(20, 1);
    for (int x = 0; x < 20; ++x) bitmap->Row(0)[x] = 0x00FFFFFF;
    std::uint8_t mask[20] = {};
    for (int x = 9; x < 19; ++x) mask[x] = 255;
    mask[8] = 128;
    CompositeMask(*bitmap, 0, 0, 20, 1, mask, 20, 0xFF204060, CompositingMode::SourceOver);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(bitmap->Row(0)[x], 0x00FFFFFFu) << x;
    EXPECT_EQ(bitmap->Row(0)[8], 0x80204060u);
    for (int x = 9; x < 19; ++x) EXPECT_EQ(bitmap->Row(0)[x], 0xFF204060u) << x;
    EXPECT_EQ(bitmap->Row(0)[19], 0x00FFFFFFu);
}

TEST(Compositor, StraightRowsBlendAsPixelByPixel) {
    // Groups of four take shortcuts (all transparent, all opaque, an opaque
    // target) and opaque runs are copied whole; every pixel must get what
    // BlendOver gives pixel by pixel.
    std::mt19937 random(17);
    auto pick = [&](int kind) -> ARGB {
        const ARGB rgb = random() & 0xFFFFFF;
        switch (kind) {
            case 0: return rgb;
            case 1: return 0xFF000000u | rgb;
            default: return ((random() & 0xFF) << 24) | rgb;
        }
    };
    constexpr int kWidth = 403;
    auto target = Bitmap::Create(kWidth, 8);
    std::vector<ARGB> source(static_cast<std::size_t>(kWidth) * 8);
    std::vector<ARGB> expected(source.size());
    // Runs of a kind, so that whole groups of each mix occur, and opaque runs
    // of many lengths that end anywhere in a group.
    constexpr int kRuns[8] = {4, 16, 21, 33, 64, 3, 128, 7};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const ARGB s = pick((x / kRuns[y] + y) % 3);
            const ARGB d = pick((x / 8 + 2 * y) % 3 == 2 ? 2 : 1);
            source[static_cast<std::size_t>(y) * kWidth + x] = s;
            target->Row(y)[x] = d;
            expected[static_cast<std::size_t>(y) * kWidth + x] = BlendOver(d, s);
        }
    }
    CompositeStraight(*target, 0, 0, kWidth, 8, source.data(), kWidth, CompositingMode::SourceOver);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(target->Row(y)[x], expected[static_cast<std::size_t>(y) * kWidth + x]) << x << "," << y;
}

TEST(Compositor, ALargeBlitGivesThePixelsOfBlendingPixelByPixel) {
    // Blits this large write their opaque runs past the caches; on rows that
    // start off the vector alignment they take the ordinary path.
    constexpr int kWidth = 2100, kHeight = 2000;
    std::mt19937 random(29);
    std::vector<ARGB> source(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        int kind = 0, left = 0;
        for (int x = 0; x < kWidth; ++x) {
            if (left-- == 0) {
                kind = static_cast<int>(random() % 3);
                left = static_cast<int>(random() % 70);
            }
            const ARGB alpha = kind == 0 ? 0 : kind == 1 ? 255 : random() & 0xFF;
            source[static_cast<std::size_t>(y) * kWidth + x] = (alpha << 24) | (random() & 0xFFFFFF);
        }
    }
    for (int x : {0, 1}) {
        auto target = Bitmap::Create(kWidth + 1, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int i = 0; i <= kWidth; ++i) target->Row(y)[i] = (i + y) % 5 ? 0xFF405060u : 0x80A0B0C0u;
        auto expected = target->Clone();
        for (int y = 0; y < kHeight; ++y)
            for (int i = 0; i < kWidth; ++i)
                expected->Row(y)[x + i] = BlendOver(expected->Row(y)[x + i], source[static_cast<std::size_t>(y) * kWidth + i]);
        CompositeStraight(*target, x, 0, kWidth, kHeight, source.data(), kWidth, CompositingMode::SourceOver);
        for (int y = 0; y < kHeight; ++y)
            for (int i = 0; i <= kWidth; ++i) ASSERT_EQ(target->Row(y)[i], expected->Row(y)[i]) << "at " << x << ": " << i << "," << y;
    }
}

}  // namespace
}  // namespace kelm::gfx
