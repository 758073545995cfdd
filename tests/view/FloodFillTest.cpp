/*
 * Checks FloodFill::Fill against an independent breadth-first fill on hand-drawn pictures,
 * generated mazes and random noise, for both 32-bit sections and 32-bit device bitmaps written
 * through a copy. Each case builds a Picture, runs ReferenceFill on a copy of it, then runs Fill
 * on a real bitmap and compares every pixel with Read. Further tests cover 8-bit palette and 1-bit
 * bitmaps, rejected arguments, allocation failure through SetAllocationHook and the reuse of span
 * nodes. The last test drives the span list directly through FloodFillListsProbe and compares its
 * pop order with a plain vector that follows the same rule.
 */
#include "view/FloodFill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/dib/DibTestSupport.h"

namespace kelm {
namespace {

using dib::testing::Section32;

// The same colour written two ways: here in the order Fill takes, red in the low byte; below in
// the order pixels sit in the 32-bit rows, red in bits 16 to 23.
constexpr std::uint32_t kFillColour = 0x00332211;  // 0x00BBGGRR
constexpr std::uint32_t kFillRgb = 0x00112233;

// Pixels in row-major order, so At(x, y) is rgb[y * width + x]; At does no bounds check.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t& At(int x, int y) { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// Rows of characters, one colour per character.
Picture FromRows(const std::vector<std::string>& rows) {
    Picture p;
    p.height = static_cast<int>(rows.size());
    // Width comes from the first row, so rows must be non-empty and all of the same length.
    p.width = static_cast<int>(rows[0].size());
    for (const std::string& row : rows)
        for (char c : row) p.rgb.push_back(c == '.' ? 0xFFFFFF : c == '#' ? 0x000000 : 0x0000FF * (c - '0'));
    return p;
}

// A perfect maze: corridors one pixel wide between walls one pixel wide.
Picture Maze(int cellsX, int cellsY, unsigned seed) {
    Picture p;
    // Cell (cx, cy) sits at pixel (2cx+1, 2cy+1), so Maze(30, 20) is 61 by 41 and its last cell is
    // pixel (59, 39); all other pixels start black.
    p.width = 2 * cellsX + 1;
    p.height = 2 * cellsY + 1;
    p.rgb.assign(static_cast<std::size_t>(p.width) * p.height, 0x000000);
    std::mt19937 random(seed);
    std::vector<bool> seen(static_cast<std::size_t>(cellsX) * cellsY, false);
    std::vector<std::pair<int, int>> stack{{0, 0}};
    seen[0] = true;
    p.At(1, 1) = 0xFFFFFF;
    // Depth-first carving with an explicit stack: take a random unseen neighbour of the top cell
    // or, if it has none, backtrack.
    while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        std::vector<std::pair<int, int>> next;
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int nx = cx + dx, ny = cy + dy;
            if (nx >= 0 && ny >= 0 && nx < cellsX && ny < cellsY && !seen[static_cast<std::size_t>(ny) * cellsX + nx])
                next.push_back({nx, ny});
        }
        if (next.empty()) {
            stack.pop_back();
            continue;
        }
        const auto [nx, ny] = next[random() % next.size()];
        seen[static_cast<std::size_t>(ny) * cellsX + nx] = true;
        p.At(2 * nx + 1, 2 * ny + 1) = 0xFFFFFF;
        // This is the wall pixel between the two cells: going from (0,0) to (1,0) whitens pixel
        // (2,1), the midpoint of (1,1) and (3,1).
        p.At(cx + nx + 1, cy + ny + 1) = 0xFFFFFF;
        stack.push_back({nx, ny});
    }
    return p;
}

Picture Noise(int width, int height, int colours, unsigned seed) {
    Picture p;
    p.width = width;
    p.height = height;
    std::mt19937 random(seed);
    // Grey levels 0x010101 * k with k in [0, colours), so two colours give black and 0x010101.
    for (int i = 0; i < width * height; ++i) p.rgb.push_back(0x010101u * static_cast<std::uint32_t>(random() % colours));
    return p;
}

// The independent answer: a breadth-first search over 4-neighbours of equal colour.
Picture ReferenceFill(Picture p, int x, int y, std::uint32_t rgb) {
    // A seed outside the picture, or one already of the fill colour, leaves the copy unchanged,
    // and callers read that as "nothing to fill".
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return p;
    const std::uint32_t seed = p.At(x, y);
    if (seed == rgb) return p;
    std::deque<std::pair<int, int>> queue{{x, y}};
    // Pixels are recoloured when queued, not when dequeued, so none enters the queue twice and the
    // seed-colour test also serves as the visited mark.
    p.At(x, y) = rgb;
    while (!queue.empty()) {
        const auto [cx, cy] = queue.front();
        queue.pop_front();
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int nx = cx + dx, ny = cy + dy;
            if (nx < 0 || ny < 0 || nx >= p.width || ny >= p.height || p.At(nx, ny) != seed) continue;
            p.At(nx, ny) = rgb;
            queue.push_back({nx, ny});
        }
    }
    return p;
}

Picture Read(const dib::GdiBitmap& section) {
    Picture p;
    p.width = section.Width();
    p.height = section.Height();
    for (int y = 0; y < p.height; ++y) {
        // Reads each row as 32-bit words, so it only suits 32-bit bitmaps.
        const auto* row = reinterpret_cast<const std::uint32_t*>(section.TopRow(y));
        for (int x = 0; x < p.width; ++x) p.rgb.push_back(row[x]);
    }
    return p;
}

// A device-dependent 32-bit bitmap of the picture: filled through a copy, not in place.
std::unique_ptr<dib::GdiBitmap> DeviceBitmap32(const Picture& picture) {
    auto bitmap = dib::CreateBitmap(picture.width, picture.height, 1, 32);
    for (int y = 0; y < picture.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bitmap->TopRow(y));
        for (int x = 0; x < picture.width; ++x) row[x] = picture.rgb[static_cast<std::size_t>(y) * picture.width + x];
    }
    return bitmap;
}

void ExpectSameAsReference(const Picture& picture, int x, int y, const std::string& name) {
    const Picture expected = ReferenceFill(picture, x, y, kFillRgb);
    // True when the reference recolours at least one pixel, which decides whether Fill must report
    // kFilled or kNothingToFill.
    const bool changes = expected.rgb != picture.rgb;
    for (const bool section : {true, false}) {
        SCOPED_TRACE(name + " seed " + std::to_string(x) + "," + std::to_string(y) + (section ? " section" : " copy"));
        // Each seed runs twice, once on a section and once on a device bitmap.
        auto bitmap = section ? Section32(picture.width, picture.height, picture.rgb) : DeviceBitmap32(picture);
        FloodFill fill;
        EXPECT_EQ(fill.Fill(bitmap.get(), x, y, kFillColour), changes ? FloodFill::kFilled : FloodFill::kNothingToFill);
        const Picture result = Read(*bitmap);
        // Sections keep their opaque fourth byte; a filled pixel gets one wherever it lives.
        for (int py = 0; py < picture.height; ++py) {
            for (int px = 0; px < picture.width; ++px) {
                const std::size_t i = static_cast<std::size_t>(py) * picture.width + px;
                const bool filled = expected.rgb[i] != picture.rgb[i];
                // On a section every pixel reads back with 0xFF in the top byte; on the device
                // copy only the pixels the fill touched do.
                ASSERT_EQ(result.rgb[i], expected.rgb[i] | (section || filled ? 0xFF000000u : 0)) << px << "," << py;
            }
        }
    }
}

TEST(FloodFill, FillsExactlyTheFourConnectedRegionOfTheSeed) {
    struct Case {
        std::string name;
        Picture picture;
        std::vector<std::pair<int, int>> seeds;
    };
    const std::vector<Case> cases = {
        {"single colour", FromRows({".......", ".......", ".......", "......."}), {{0, 0}, {3, 2}, {6, 3}}},
        {"white canvas", FromRows(std::vector<std::string>(9, std::string(13, '.'))), {{6, 4}}},
        {"seed already the fill colour", FromRows({"..", ".."}), {{0, 0}}},
        {"seeds outside", FromRows({"...", "..."}), {{-1, 0}, {3, 0}, {0, -1}, {0, 2}}},
        {"areas touching at a corner", FromRows({"..##", "..##", "##..", "##.."}), {{0, 0}, {3, 3}, {2, 0}}},
        {"a U from the tip of one arm",
         FromRows({".#####.", ".#####.", ".#####.", ".#####.", "......."}),
         {{0, 0}, {6, 0}}},
        {"a U opening downwards", FromRows({"...........", ".#########.", ".#.......#.", ".#.#####.#.", "...#...#..."}),
         {{4, 4}, {0, 4}, {2, 2}}},
        {"a spiral", FromRows({"#########", "........#", "#######.#", "#.....#.#", "#.###.#.#", "#.#...#.#",
                               "#.#####.#", "#.......#", "#########"}),
         {{0, 1}, {4, 5}, {0, 0}}},
        {"a ring against the image edges", FromRows({"....", ".##.", ".##.", "...."}), {{0, 0}, {1, 1}}},
        {"one column", FromRows({".", ".", "#", "."}), {{0, 0}, {0, 3}}},
        {"one row", FromRows({"..#..#."}), {{1, 0}, {6, 0}}},
        {"maze", Maze(30, 20, 7), {{1, 1}, {59, 39}, {0, 0}}},
        {"two-colour noise", Noise(40, 30, 2, 3), {{0, 0}, {20, 15}, {39, 29}}},
        {"three-colour noise", Noise(33, 17, 3, 11), {{5, 5}, {32, 0}}},
    };
    for (const Case& c : cases) {
        for (const auto& [x, y] : c.seeds) {
            Picture picture = c.picture;
            // FromRows cannot produce kFillRgb, so this case paints the top two pixels with it,
            // making seed (0,0) already the fill colour.
            if (c.name == "seed already the fill colour") picture.At(0, 0) = picture.At(1, 0) = kFillRgb;
            ExpectSameAsReference(picture, x, y, c.name);
        }
    }
}

TEST(FloodFill, FillsPaletteAndMonochromeBitmaps) {
    // An 8-bit grey-ramp section: the fill colour becomes the nearest entry.
    dib::testing::InfoBlock info = dib::testing::MakeInfo(6, 3, 8);
    dib::testing::GreyTable(info);
    auto section = dib::CreateDIBSection(info.Info(), dib::DIB_RGB_COLORS);
    const int wall = 2;  // column 2 is a wall of index 9
    for (int y = 0; y < 3; ++y) section->TopRow(y)[wall] = 9;
    FloodFill fill;
    // The region of index 0 left of the wall takes index 128; the wall keeps 9 and the columns to
    // its right stay 0.
    ASSERT_EQ(fill.Fill(section.get(), 0, 0, 0x00808080), FloodFill::kFilled);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(section->TopRow(y)[x], x < wall ? 128 : x == wall ? 9 : 0) << x;

    auto mono = dib::CreateBitmap(12, 2, 1, 1);
    // One-bit rows are most significant bit first, so 0x10 is bit 4, column 3.
    mono->TopRow(0)[0] = 0x10;  // one white pixel at column 3 of the top row
    ASSERT_EQ(fill.Fill(mono.get(), 0, 1, 0x00FFFFFF), FloodFill::kFilled);
    EXPECT_EQ(mono->TopRow(0)[0], 0xFF);
    // The second byte of a row holds columns 8 to 15, and a width of 12 uses only its top four
    // bits, so filling the whole black region gives 0xF0 there and 0xFF in the full top-row byte.
    EXPECT_EQ(mono->TopRow(1)[1], 0xF0);
}

TEST(FloodFill, BadArgumentsChangeNothing) {
    FloodFill fill;
    EXPECT_EQ(fill.Fill(nullptr, 0, 0, kFillColour), FloodFill::kCannotCopy);
    auto section = Section32(4, 4, std::vector<std::uint32_t>(16, 0xFFFFFF));
    const Picture before = Read(*section);
    // A colour with a nonzero top byte, and a seed at x equal to the width, both leave every pixel
    // unchanged.
    EXPECT_EQ(fill.Fill(section.get(), 1, 1, 0xFFFFFFFF), FloodFill::kNothingToFill);
    EXPECT_EQ(fill.Fill(section.get(), 4, 0, kFillColour), FloodFill::kNothingToFill);
    EXPECT_EQ(Read(*section).rgb, before.rgb);
    // The same FloodFill object still fills after the rejected calls.
    EXPECT_EQ(fill.Fill(section.get(), 0, 0, kFillColour), FloodFill::kFilled);  // usable afterwards
}

TEST(FloodFill, RunningOutOfMemoryStopsEarlyAndKeepsWhatWasFilled) {
    const Picture picture = Maze(20, 20, 5);
    const Picture expected = ReferenceFill(picture, 1, 1, kFillRgb);

    // No node at all: nothing done.
    {
        auto section = Section32(picture.width, picture.height, picture.rgb);
        FloodFill fill;
        fill.SetAllocationHook([] { return false; });
        EXPECT_EQ(fill.Fill(section.get(), 1, 1, kFillColour), FloodFill::kOutOfMemory);
        const Picture result = Read(*section);
        // Section pixels read back with an opaque top byte even when the fill did nothing.
        for (std::size_t i = 0; i < picture.rgb.size(); ++i) ASSERT_EQ(result.rgb[i], picture.rgb[i] | 0xFF000000u);
    }
    // A few nodes: part of the region, nothing outside it.
    {
        auto section = Section32(picture.width, picture.height, picture.rgb);
        FloodFill fill;
        int allowed = 4;
        // The hook allows four allocations and then refuses every later one.
        fill.SetAllocationHook([&] { return allowed-- > 0; });
        EXPECT_EQ(fill.Fill(section.get(), 1, 1, kFillColour), FloodFill::kOutOfMemory);
        const Picture result = Read(*section);
        int filled = 0, region = 0;
        for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
            const bool inRegion = expected.rgb[i] != picture.rgb[i];
            region += inRegion;
            // Every pixel is either the fill colour inside the region or unchanged; the counts
            // then show the fill stopped part way through.
            if (result.rgb[i] == (kFillRgb | 0xFF000000u)) {
                ++filled;
                ASSERT_TRUE(inRegion) << i;
            } else {
                ASSERT_EQ(result.rgb[i], picture.rgb[i] | 0xFF000000u) << i;
            }
        }
        EXPECT_GT(filled, 0);
        EXPECT_LT(filled, region);
    }
}

TEST(FloodFill, RecyclesSpanNodes) {
    // A blank picture needs only a handful of pending spans at once.
    auto section = Section32(200, 300, std::vector<std::uint32_t>(200 * 300, 0xFFFFFF));
    FloodFill fill;
    int allocations = 0;
    // The hook always allows the allocation and only counts it.
    fill.SetAllocationHook([&] { return ++allocations > 0; });
    ASSERT_EQ(fill.Fill(section.get(), 100, 150, kFillColour), FloodFill::kFilled);
    EXPECT_LE(allocations, 8);
    // The far bottom-right corner is checked, showing the fill covered the picture with at most
    // eight nodes.
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(section->TopRow(299))[199], kFillRgb | 0xFF000000u);
}

}  // namespace
}  // namespace kelm

namespace kelm {

// Drives the span lists of a FloodFill directly.
struct FloodFillListsProbe {
    FloodFill fill;
    // Prepare comes before any push; the test below pushes rows from 0 up to height inclusive.
    bool Prepare(int height) { return fill.PrepareLists(height); }
    void Push(int x1, int x2, int y, int dy) { fill.PushSpan(x1, x2, y, dy); }
    bool Pop(int* x1, int* x2, int* y, int* dy) { return fill.PopSpan(x1, x2, y, dy); }
};

namespace {

TEST(FloodFill, PopsTheSpanAfterTheHeadOnTheLastPoppedRowFirst) {
    // A plain list with the rule written out: from the second node on, the
    // first whose row is the last popped row, else the head.
    struct Span {
        int x1, x2, y, dy;
    };
    std::vector<Span> list;  // front = head
    int lastRow = -1;
    // The head itself is never matched: with [A on row 2, B on row 5, C on row 2] and a last row
    // of 2, C is taken, and with no match A is taken. The last row starts at -1, so the first pop
    // takes the head.
    auto referencePop = [&] {
        std::size_t taken = 0;
        for (std::size_t i = 1; i < list.size(); ++i) {
            if (list[i].y == lastRow) {
                taken = i;
                break;
            }
        }
        const Span span = list[taken];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(taken));
        lastRow = span.y;
        return span;
    };

    constexpr int kHeight = 6;
    FloodFillListsProbe probe;
    ASSERT_TRUE(probe.Prepare(kHeight));
    std::mt19937 random(23);
    for (int step = 0; step < 4000; ++step) {
        // Pushes happen about three times in five while the list is non-empty, so the list grows
        // and mixes rows.
        if (list.empty() || random() % 5 < 3) {
            // x1 equals the step number, so each span is distinct and comparing x1 identifies it.
            const Span span{step, step + 1, static_cast<int>(random() % (kHeight + 1)), random() % 2 ? 1 : -1};
            // A push puts the span at the head of the list.
            list.insert(list.begin(), span);
            probe.Push(span.x1, span.x2, span.y, span.dy);
        } else {
            const Span expected = referencePop();
            Span got{};
            ASSERT_TRUE(probe.Pop(&got.x1, &got.x2, &got.y, &got.dy));
            ASSERT_EQ(got.x1, expected.x1) << "step " << step;
            ASSERT_EQ(got.y, expected.y);
            ASSERT_EQ(got.dy, expected.dy);
        }
    }
    while (!list.empty()) {
        const Span expected = referencePop();
        Span got{};
        ASSERT_TRUE(probe.Pop(&got.x1, &got.x2, &got.y, &got.dy));
        ASSERT_EQ(got.x1, expected.x1);
    }
    int x1, x2, y, dy;
    // Once the list is drained, a pop reports false.
    EXPECT_FALSE(probe.Pop(&x1, &x2, &y, &dy));
}

}  // namespace
}  // namespace kelm
