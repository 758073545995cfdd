// A GIF decodes to its logical screen with its first frame on it: frame
// pixels off the screen are dropped, the transparent index and indices past
// the palette are transparent black, and so is the screen the frame leaves.
// Pictures are compared as rows of letters, one a palette colour, '.' for
// transparent black.
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gfx/ImageCodec.h"
#include "tests/platform/gfx/HostileImages.h"
#include "tests/platform/gfx/PeakMemory.h"

namespace kelm::gfx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Letter 'a' is 0x204060, and each later letter adds 0x0A to every channel, so 'b' is 0x2A4A6A; no
// channel carries over up to 'p'.
std::uint32_t Rgb(char letter) { return 0x204060u + std::uint32_t(letter - 'a') * 0x0A0A0Au; }

// One entry per letter, in order, so palette index i is the i-th letter.
std::vector<std::uint32_t> Palette(const std::string& letters) {
    std::vector<std::uint32_t> palette;
    for (char letter : letters) palette.push_back(Rgb(letter));
    return palette;
}

// Rows joined by '|'.
std::string Letters(const Bitmap& bitmap) {
    std::string out;
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        if (y > 0) out += '|';
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            const ARGB pixel = bitmap.Row(y)[x];
            // Exactly 0 is transparent black, shown as '.'; any other pixel that is not an opaque
            // colour from 'a' to 'p' shows as '?'.
            char letter = pixel == 0 ? '.' : '?';
            for (char c = 'a'; c <= 'p' && pixel != 0; ++c) {
                if (pixel == (0xFF000000u | Rgb(c))) letter = c;
            }
            out += letter;
        }
    }
    return out;
}

// indices holds the frame's palette indices row by row, width times height of them.
test::GifFrame Frame(int left, int top, int width, int height, std::vector<std::uint8_t> indices) {
    test::GifFrame frame;
    frame.left = left, frame.top = top, frame.width = width, frame.height = height;
    frame.indices = std::move(indices);
    return frame;
}

// Indices 0 to n−1, so a frame reads a, b, c, … in row order.
std::vector<std::uint8_t> Count(int n) {
    std::vector<std::uint8_t> indices;
    for (int i = 0; i < n; ++i) indices.push_back(std::uint8_t(i));
    return indices;
}

struct DecodeCase {
    const char* name;
    test::GifSpec spec;
    std::string expected;
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

std::vector<DecodeCase> DecodeCases() {
    std::vector<DecodeCase> cases;
    auto add = [&](const char* name, int screenWidth, int screenHeight, std::vector<test::GifFrame> frames,
                   const std::string& expected) {
        test::GifSpec spec;
        spec.screenWidth = screenWidth, spec.screenHeight = screenHeight;
        // Every case shares a ten-colour global palette, 'a' to 'j', which a frame's own palette
        // may replace.
        spec.palette = Palette("abcdefghij");
        spec.frames = std::move(frames);
        cases.push_back({name, std::move(spec), expected});
    };
    add("frame fills the screen", 3, 2, {Frame(0, 0, 3, 2, {0, 1, 2, 2, 1, 0})}, "abc|cba");
    {
        test::GifFrame frame = Frame(0, 0, 1, 10, Count(10));
        frame.interlaced = true;
        add("interlaced rows go back to their places", 1, 10, {frame}, "a|b|c|d|e|f|g|h|i|j");
        frame = Frame(0, 0, 2, 3, Count(6));
        frame.interlaced = true;
        // With 3 rows the interlace passes take rows {0}, then none (they start at row 4), then
        // {2}, then {1}.
        add("interlaced frame with empty passes", 2, 3, {frame}, "ab|cd|ef");
        // Column 0 of frame row y holds index y. At left 1, frame column 1 falls off the 2-wide
        // screen, and frame rows 0 to 2 land on screen rows 5 to 7 as a, b, c.
        frame = Frame(1, 5, 2, 10, std::vector<std::uint8_t>(20, 0));
        for (int y = 0; y < 10; ++y) frame.indices[std::size_t(y) * 2] = std::uint8_t(y);
        frame.interlaced = true;
        add("interlaced frame reaching past the screen", 2, 8, {frame}, "..|..|..|..|..|.a|.b|.c");
    }
    add("frame inside the screen", 4, 3, {Frame(1, 1, 2, 2, {0, 1, 1, 0})}, "....|.ab.|.ba.");
    // Only frame pixel (0, 0), index 0, lands on the screen, at (2, 1).
    add("frame reaching past the right and bottom", 3, 2, {Frame(2, 1, 3, 3, Count(9))}, "...|..a");
    add("frame wholly off the screen", 2, 2, {Frame(5, 0, 2, 2, Count(4))}, "..|..");
    // The screen takes the frame's 2 by 2 size, but the frame keeps its offset of 1, so only its
    // left column shows: indices 0 and 2.
    add("screen of no size takes the frame's", 0, 0, {Frame(1, 0, 2, 2, Count(4))}, ".a|.c");
    // The second frame is ignored, and the pixel the first frame leaves stays transparent.
    add("first frame only", 2, 1, {Frame(0, 0, 1, 1, {1}), Frame(0, 0, 2, 1, {2, 3})}, "b.");
    {
        test::GifFrame frame = Frame(0, 0, 3, 1, {0, 1, 2});
        frame.palette = Palette("fgh");
        add("own palette over the global one", 3, 1, {frame}, "fgh");
        frame = Frame(0, 0, 3, 1, {0, 1, 2});
        // Index 1, 'b', decodes transparent.
        frame.transparent = 1;
        add("transparent index", 3, 1, {frame}, "a.c");
        // Against a two-colour palette, indices 5 and 7 have no colour and decode transparent.
        frame = Frame(0, 0, 4, 1, {0, 5, 1, 7});
        frame.palette = Palette("ab");
        frame.codeSize = 3;
        add("indices past the palette", 4, 1, {frame}, "a.b.");
    }
    return cases;
}

class GifScreen : public testing::TestWithParam<DecodeCase> {};

TEST_P(GifScreen, HoldsTheFirstFrame) {
    const DecodeCase& c = GetParam();
    // Starts as an error, so the Ok check proves the decoder wrote it.
    Status status = Status::GenericError;
    auto decoded = LoadImageFromBytes(test::MakeGif(c.spec), &status);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(status, Status::Ok);
    EXPECT_EQ(Letters(*decoded), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GifScreen, testing::ValuesIn(DecodeCases()),
                         [](const testing::TestParamInfo<DecodeCase>& info) {
                             std::string name;
                             // gtest names may hold only letters, digits and underscores, so
                             // spaces become '_'.
                             for (char c : std::string(info.param.name)) name += std::isalnum(c) ? c : '_';
                             return name;
                         });

// The same GIF with its first frame labelled `height` rows high.
Bytes WithFrameHeight(Bytes gif, int height) {
    // Bit 0x80 of the logical screen flags marks a global colour table of 3 · 2^(N+1) bytes, where
    // N is the low three bits; N = 0 gives 6 bytes, two colours.
    const std::size_t palette = (gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0;
    // 13 is the 6-byte header plus the 7-byte logical screen descriptor.
    const std::size_t frame = 13 + palette;  // the image descriptor, with no extension ahead of it
    EXPECT_EQ(gif[frame], 0x2C);
    // Bytes 7 and 8 of the image descriptor hold the height, low byte first; the compressed data
    // are left as they were.
    gif[frame + 7] = std::uint8_t(height), gif[frame + 8] = std::uint8_t(height >> 8);
    return gif;
}

// A GIF that fails costs what its data decoded, never its screen: frames on a
// 16384 x 16384 screen (1 GiB of pixels) whose data end early, are noise, or
// end after 64 of 16384 rows.
TEST(GifDecode, FailingFramesReserveWhatTheirDataDecodedNotTheScreen) {
    if (!test::kResidentSizesMeanSomething) GTEST_SKIP() << "address space means nothing under a sanitizer";
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const auto& image : test::HostileImages()) {
        if (image.name.starts_with("gif")) inputs.emplace_back(image.name, image.bytes);
    }
    test::GifSpec spec;
    spec.screenWidth = 16384, spec.screenHeight = 16384;
    spec.palette = {0x000000, 0xFFFFFF};
    // 64 rows of 16384 pixels, all index 1: 1 MiB of indices, 4 MiB as ARGB pixels.
    spec.frames.push_back(Frame(0, 0, 16384, 64, std::vector<std::uint8_t>(16384 * 64, 1)));
    // Labelled 16384 rows high, the frame's data end after 64 of them.
    inputs.emplace_back("64 rows of 16384", WithFrameHeight(test::MakeGif(spec), 16384));
    for (const auto& [name, bytes] : inputs) {
        // Starts as Ok, so the GenericError check proves the decoder set it.
        Status status = Status::Ok;
        EXPECT_EQ(LoadImageFromBytes(bytes, &status), nullptr) << name;
        EXPECT_EQ(status, Status::GenericError) << name;
        // Measures peak reservation while decoding again; a negative result means nothing was
        // measured and fails the case.
        const long reservedKiB =
            test::ChildPeakReservedKiB([&bytes = bytes] { return LoadImageFromBytes(bytes) == nullptr; });
        ASSERT_GE(reservedKiB, 0) << name;
        // 16 MiB is a sixty-fourth of the 1 GiB screen, but well above the 4 MiB that 64 decoded
        // rows need.
        EXPECT_LT(reservedKiB, 16 * 1024) << name;
    }
}

}  // namespace
}  // namespace kelm::gfx
