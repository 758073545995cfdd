/*
 * Tests for the byte stream: numeric fields written and read big-endian, ReadFully and WriteFully
 * looping over partial transfers, UTF-16 strings, chunked CopyTo, and seeking within a memory
 * stream. Test streams control how much each partial call moves. CountingStream caps and records
 * each read, and StuckStream reports success while moving nothing, so the loops' stopping rules
 * can be seen. Read failures are checked to leave numeric outputs at zero but string outputs
 * untouched.
 */
#include "recording/trackfile/ZVPT_ByteStream.h"

#include <gtest/gtest.h>

#include "recording/trackfile/ZVPT_Result.h"
#include "tests/recording/trackfile/TrackFileTestSupport.h"

namespace kelm {
namespace {

using test::Bytes;
using test::CountingStream;
using test::Hex;
using test::MemoryStream;
using test::StreamPtr;

// WriteUI24 keeps only the low three bytes (02 03 04), and 1.0f is written as its IEEE 754 bits 3F
// 80 00 00.
TEST(ZVPT_ByteStream, FieldWritersLayOutBigEndian) {
    auto stream = MemoryStream();
    ASSERT_EQ(stream->WriteUI32(0x01020304u), ZVPT_SUCCESS);
    ASSERT_EQ(stream->WriteUI24(0x01020304u), ZVPT_SUCCESS);
    ASSERT_EQ(stream->WriteFloat(1.0f), ZVPT_SUCCESS);
    ASSERT_EQ(stream->WriteUI64(0x1122334455667788ull), ZVPT_SUCCESS);
    ASSERT_EQ(stream->WriteUI08(0xAB), ZVPT_SUCCESS);
    EXPECT_EQ(Hex(stream->GetData()), "01 02 03 04 02 03 04 3F 80 00 00 11 22 33 44 55 66 77 88 AB");
}

TEST(ZVPT_ByteStream, FieldReadersAssembleBigEndianAndZeroOnFailure) {
    Bytes bytes = test::ByteWriter().U64(0x1122334455667788ull).U32(0xDEADBEEF).F32(-2.5f).U8(1).U8(2).Take();
    auto stream = MemoryStream(bytes);
    std::uint64_t u64 = 0;
    std::uint32_t u32 = 0;
    float f = 0;
    // The 18 bytes are read as 8, 4 and 4, which leaves 2 for the failing reads below.
    EXPECT_EQ(stream->ReadUI64(u64), ZVPT_SUCCESS);
    EXPECT_EQ(u64, 0x1122334455667788ull);
    EXPECT_EQ(stream->ReadUI32(u32), ZVPT_SUCCESS);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(stream->ReadFloat(f), ZVPT_SUCCESS);
    EXPECT_EQ(f, -2.5f);
    // Two bytes left: the end of the stream, and the value is 0.
    u32 = 7;
    EXPECT_EQ(stream->ReadUI32(u32), ZVPT_ERROR_EOS);
    EXPECT_EQ(u32, 0u);
    u64 = 7;
    EXPECT_EQ(stream->ReadUI64(u64), ZVPT_ERROR_EOS);
    EXPECT_EQ(u64, 0u);
}

TEST(ZVPT_ByteStream, ReadFullyGathersPartialReads) {
    Bytes bytes = {1, 2, 3, 4, 5, 6, 7};
    // Each partial read moves at most 2 bytes, so 7 bytes take reads of 2, 2, 2 and 1. A
    // zero-length ReadFully succeeds without any read.
    StreamPtr<CountingStream> stream(new CountingStream(bytes, 2));
    std::uint8_t out[7] = {};
    ASSERT_EQ(stream->ReadFully(out, 7), ZVPT_SUCCESS);
    EXPECT_EQ(Hex(out), "01 02 03 04 05 06 07");
    EXPECT_EQ(stream->Reads(), (std::vector<std::uint32_t>{2, 2, 2, 1}));
    EXPECT_EQ(stream->ReadFully(out, 0), ZVPT_SUCCESS);
}

// A stream whose partial transfers report success but move nothing.
class StuckStream : public ZVPT_MemoryByteStream {
public:
    // Reports success with zero bytes moved. The full-transfer loops return NOTHING_TRANSFERRED
    // rather than retrying forever.
    int ReadPartial(void*, std::uint32_t, std::uint32_t& got) override {
        got = 0;
        return ZVPT_SUCCESS;
    }
    int WritePartial(const void*, std::uint32_t, std::uint32_t& put) override {
        put = 0;
        return ZVPT_SUCCESS;
    }
};

TEST(ZVPT_ByteStream, TransfersThatMoveNothingEndTheLoop) {
    StreamPtr<StuckStream> stream(new StuckStream);
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(stream->ReadFully(buffer, 4), ZVPT_ERROR_NOTHING_TRANSFERRED);
    EXPECT_EQ(stream->WriteFully(buffer, 4), ZVPT_ERROR_NOTHING_TRANSFERRED);
    std::uint32_t value = 9;
    EXPECT_EQ(stream->ReadUI32(value), ZVPT_ERROR_NOTHING_TRANSFERRED);
    // A failed field read still zeroes its output.
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(stream->WriteUI32(1), ZVPT_ERROR_NOTHING_TRANSFERRED);
}

TEST(ZVPT_ByteStream, WritePartialOfNothingLeavesTheCount) {
    auto stream = MemoryStream();
    std::uint32_t put = 77;
    // A zero-length partial write leaves the count untouched, so a caller must set it before the
    // call.
    EXPECT_EQ(stream->WritePartial("x", 0, put), ZVPT_SUCCESS);
    EXPECT_EQ(put, 77u);
}

TEST(ZVPT_ByteStream, ReadUtf16StringStopsAtZeroAndIgnoresAnOddByte) {
    struct Case {
        Bytes bytes;
        std::uint64_t n;
        int result;
        std::u16string text;
        std::uint64_t positionAfter;
    };
    // n is a byte count, and each UTF-16 unit is read low byte first, unlike the numeric fields. A
    // zero unit ends the text but the read still consumes all n bytes. An odd last byte is
    // consumed but not used. A short stream gives EOS with out unchanged. The last case is a
    // surrogate pair kept as two units.
    const Case cases[] = {
        {{'A', 0, 0, 0, 'B', 0}, 6, ZVPT_SUCCESS, u"A", 6},      // stops at the 0 unit, all 6 bytes consumed
        {{'A', 0, 'B', 0, 'C', 0}, 5, ZVPT_SUCCESS, u"AB", 5},   // odd last byte ignored
        {{'A', 0}, 0, ZVPT_ERROR_INVALID_PARAMETER, u"keep", 0},  // nothing to read
        {{'A', 0, 'B'}, 4, ZVPT_ERROR_EOS, u"keep", 3},           // short: out unchanged
        {{0x3D, 0xD8, 0x00, 0xDE}, 4, ZVPT_SUCCESS, u"\U0001F600", 4},
    };
    for (const Case& c : cases) {
        auto stream = MemoryStream(c.bytes);
        std::u16string out = u"keep";
        EXPECT_EQ(stream->ReadUtf16String(out, c.n), c.result);
        EXPECT_EQ(out, c.text);
        std::uint64_t position = 0;
        stream->Tell(position);
        EXPECT_EQ(position, c.positionAfter);
    }
}

TEST(ZVPT_ByteStream, LongTextsCrossChunksIntact) {
    std::u16string text;
    for (int i = 0; i < 10000; ++i) text.push_back(static_cast<char16_t>(0x4E00 + i % 500));
    auto stream = MemoryStream();
    ASSERT_EQ(stream->WriteUtf16String(text), ZVPT_SUCCESS);
    // Two bytes per unit and no terminator: 10,000 units give 20,000 bytes.
    ASSERT_EQ(stream->GetData().size(), 20000u);
    stream->Seek(0);
    std::u16string out;
    ASSERT_EQ(stream->ReadUtf16String(out, 20000), ZVPT_SUCCESS);
    EXPECT_EQ(out, text);
}

TEST(ZVPT_ByteStream, CopyToMovesChunksOf64KiB) {
    Bytes bytes(100000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    StreamPtr<CountingStream> source(new CountingStream(bytes));
    auto target = MemoryStream();
    ASSERT_EQ(source->CopyTo(*target, 100000), ZVPT_SUCCESS);
    // Each read asks for at most 65,536 bytes: 100,000 = 65,536 + 34,464.
    EXPECT_EQ(source->Reads(), (std::vector<std::uint32_t>{65536, 34464}));
    EXPECT_EQ(target->GetData(), bytes);

    // Short reads simply continue with the rest.
    StreamPtr<CountingStream> slow(new CountingStream(bytes, 40000));
    auto target2 = MemoryStream();
    ASSERT_EQ(slow->CopyTo(*target2, 100000), ZVPT_SUCCESS);
    // With reads capped at 40,000, the copy simply loops: 40,000 + 40,000 + 20,000.
    EXPECT_EQ(slow->Reads(), (std::vector<std::uint32_t>{40000, 40000, 20000}));
    EXPECT_EQ(target2->GetData(), bytes);

    // Past the end of the source: the end-of-stream code.
    StreamPtr<CountingStream> shortSource(new CountingStream(bytes));
    auto target3 = MemoryStream();
    // Asking for one byte past the 100,000 available gives the end-of-stream code.
    EXPECT_EQ(shortSource->CopyTo(*target3, 100001), ZVPT_ERROR_EOS);
}

TEST(ZVPT_ByteStream, MemoryStreamSeeksOnlyWithinItsData) {
    Bytes bytes = {1, 2, 3};
    auto stream = MemoryStream(bytes);
    // Seeking to the end is allowed, but one past it fails and leaves the position at 3.
    EXPECT_EQ(stream->Seek(3), ZVPT_SUCCESS);
    EXPECT_EQ(stream->Seek(4), ZVPT_FAILURE);
    std::uint64_t position = 0;
    stream->Tell(position);
    EXPECT_EQ(position, 3u);
    stream->Seek(1);
    // Writing at position 1 overwrites bytes 2 and 3 and grows the data to 5 bytes.
    stream->WriteUI32(0xAABBCCDD);
    EXPECT_EQ(Hex(stream->GetData()), "01 AA BB CC DD");
    std::uint64_t size = 0;
    stream->GetSize(size);
    EXPECT_EQ(size, 5u);
}

}  // namespace
}  // namespace kelm
