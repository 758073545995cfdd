/*
 * Tests how the default atom factory reads atoms from a byte stream. The cases cover refused
 * headers, unknown types and versions, the size-0 and 64-bit size forms, and how a container
 * bounds its children. They also cover short data atoms, type handlers with their context stack,
 * and the nesting limit. Each test builds raw bytes with ByteWriter, wraps them in a MemoryStream
 * and reads them. It reads either with CreateAtomFromStream and a running count of available
 * bytes, or with the static CreateAtomFromStreamEnd. The fixture resets the shared default factory
 * around every test, so registered handlers and pushed contexts never carry over from one test to
 * the next.
 */
#include "recording/trackfile/ZVPT_AtomFactory.h"

#include <gtest/gtest.h>

#include "recording/trackfile/ZVPT_ContainerAtom.h"
#include <cstdio>
#include <string>

#include "recording/trackfile/Utf16Text.h"
#include "recording/trackfile/ZVPT_DataAtom.h"
#include "recording/trackfile/ZVPT_DataHeaderAtom.h"
#include "recording/trackfile/ZVPT_ImageAtom.h"
#include "recording/trackfile/ZVPT_FourCC.h"
#include "recording/trackfile/ZVPT_FtypAtom.h"
#include "recording/trackfile/ZVPT_Result.h"
#include "recording/trackfile/ZVPT_StrokeDataAtom.h"
#include "recording/trackfile/ZVPT_UnknownAtom.h"
#include "recording/trackfile/ZVPT_ZvpcAtom.h"
#include "tests/recording/trackfile/TrackFileTestSupport.h"

namespace kelm {
namespace {

using test::ByteWriter;
using test::Bytes;
using test::Hex;
using test::MemoryStream;

class ZVPT_AtomFactoryTest : public ::testing::Test {
protected:
    // The default factory is a single shared instance. Resetting it both before and after each
    // test drops handlers added by one test and any context left on its stack, which later tests
    // rely on being empty.
    void SetUp() override { ZVPT_DefaultAtomFactory::ResetForTesting(); }
    void TearDown() override { ZVPT_DefaultAtomFactory::ResetForTesting(); }

    ZVPT_AtomFactory& Factory() { return ZVPT_DefaultAtomFactory::Get(); }

    // The result code of Tell is ignored; the value starts at 0 so the helper always returns a
    // defined number.
    static std::uint64_t Position(ZVPT_ByteStream& stream) {
        std::uint64_t position = 0;
        stream.Tell(position);
        return position;
    }
};

// Builds a version-1 (by default) 'zvpm' full atom with start time 10, duration 20 and the given x
// and y as 32-bit fields. That is 8 header + 4 version/flags + 8 + 8 + 4 + 4 = 36 bytes. A
// negative x or y is stored as its two's-complement 32-bit pattern.
Bytes MoveAtom(std::int32_t x, std::int32_t y, std::uint8_t version = 1) {
    return ByteWriter()
        .FullAtom("zvpm", ByteWriter().U64(10).U64(20).U32(static_cast<std::uint32_t>(x)).U32(static_cast<std::uint32_t>(y)).Take(),
                  version)
        .Take();
}

TEST_F(ZVPT_AtomFactoryTest, RefusedHeadersLeaveTheStreamAtTheAtomsStart) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint64_t available;
        int result;
    };
    // Each header is refused for a different reason. Seven bytes cannot hold the 8-byte header. A
    // size of 5 is below 8, and 100 exceeds the 50 available. The 64-bit form needs 16 header
    // bytes but only 12 are allowed. A 64-bit size of 0, or of 12, is below its own 16-byte
    // header, and a size of all ones overflows when added to the start. 'ftyp' may not use the
    // 64-bit form. The last case claims 8 available while the stream holds only 5 bytes, so the
    // read itself hits the end.
    const Case cases[] = {
        {"seven bytes available", ByteWriter().U32(16).Type("abcd").U64(0).Take(), 7, ZVPT_ERROR_EOS},
        {"size 5", ByteWriter().U32(5).Type("abcd").U64(0).Take(), 16, ZVPT_ERROR_INVALID_FORMAT},
        {"size 100 with 50 available", ByteWriter().U32(100).Type("abcd").Raw(Bytes(92)).Take(), 50,
         ZVPT_ERROR_INVALID_FORMAT},
        {"64-bit form with 12 available", ByteWriter().U32(1).Type("abcd").U64(16).Take(), 12,
         ZVPT_ERROR_INVALID_FORMAT},
        {"64-bit size 0", ByteWriter().U32(1).Type("abcd").U64(0).Take(), 16, ZVPT_ERROR_INVALID_FORMAT},
        {"64-bit size below its own header", ByteWriter().U32(1).Type("abcd").U64(12).Take(), 16,
         ZVPT_ERROR_INVALID_FORMAT},
        {"64-bit size whose end does not fit", ByteWriter().U32(1).Type("abcd").U64(~std::uint64_t{0}).Take(),
         ~std::uint64_t{0}, ZVPT_ERROR_INVALID_FORMAT},
        {"ftyp in the 64-bit form", ByteWriter().U32(1).Type("ftyp").U64(24).Type("kelm").U32(1).Take(), 24,
         ZVPT_ERROR_INVALID_FORMAT},
        {"header cut short", ByteWriter().U32(8).U8('a').Take(), 8, ZVPT_ERROR_EOS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 4-byte prefix puts the atom at offset 4, so the position check proves the factory
        // rewinds to the atom's start, not to offset 0.
        Bytes bytes = ByteWriter().U32(0xCAFEF00D).Raw(c.bytes).Take();
        auto stream = MemoryStream(bytes);
        stream->Seek(4);
        std::uint64_t available = c.available;
        std::unique_ptr<ZVPT_Atom> atom;
        EXPECT_EQ(Factory().CreateAtomFromStream(*stream, available, atom), c.result);
        EXPECT_EQ(atom, nullptr);
        EXPECT_EQ(Position(*stream), 4u);
        // A refused atom consumes nothing, so the caller's available count must come back
        // unchanged.
        EXPECT_EQ(available, c.available);
    }
}

TEST_F(ZVPT_AtomFactoryTest, UnknownTypesAndVersionsAreKeptAsUnknownAtoms) {
    // Three atoms in a row: 'what' of 8 + 12 = 20 bytes, then a version-2 move of 36, then a
    // version-1 move of 36, 92 bytes in all.
    Bytes bytes = ByteWriter()
                      .Atom("what", Bytes(12, 0x5A))
                      .Raw(MoveAtom(1, 2, 2))  // a move of a version this system does not know
                      .Raw(MoveAtom(3, 4))
                      .Take();
    auto stream = MemoryStream(bytes);
    std::uint64_t available = bytes.size();

    std::unique_ptr<ZVPT_Atom> first;
    ASSERT_EQ(Factory().CreateAtomFromStream(*stream, available, first), ZVPT_SUCCESS);
    auto* unknown = dynamic_cast<ZVPT_UnknownAtom*>(first.get());
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->GetType(), ZVPT_FourCC("what"));
    EXPECT_EQ(unknown->GetSize(), 20u);
    EXPECT_EQ(unknown->GetFieldsSize(), 12u);
    EXPECT_EQ(Position(*stream), 20u);

    std::unique_ptr<ZVPT_Atom> second;
    ASSERT_EQ(Factory().CreateAtomFromStream(*stream, available, second), ZVPT_SUCCESS);
    // Only the version differs from the third atom, yet this one is kept as an unknown atom of its
    // full 36 bytes, ending at 20 + 36 = 56.
    EXPECT_NE(dynamic_cast<ZVPT_UnknownAtom*>(second.get()), nullptr);
    EXPECT_EQ(second->GetType(), ZVPT_ATOM_TYPE_ZVPM);
    EXPECT_EQ(second->GetSize(), 36u);
    EXPECT_EQ(Position(*stream), 56u);

    std::unique_ptr<ZVPT_Atom> third;
    ASSERT_EQ(Factory().CreateAtomFromStream(*stream, available, third), ZVPT_SUCCESS);
    auto* move = dynamic_cast<ZVPT_MoveDataAtom*>(third.get());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->GetX(), 3);
    EXPECT_EQ(move->GetY(), 4);
    // Each successful read subtracts the atom's size from available: 92 - 20 - 36 - 36 = 0. With
    // nothing left, the next read reports end of stream.
    EXPECT_EQ(available, 0u);
    EXPECT_EQ(Factory().CreateAtomFromStream(*stream, available, third), ZVPT_ERROR_EOS);
}

TEST_F(ZVPT_AtomFactoryTest, AnUnknownAtomCopiesItsPayloadAndLeavesTheSourceWhereItWas) {
    Bytes payload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Bytes bytes = ByteWriter().Atom("what", payload).U32(0xFFFFFFFF).Take();
    auto source = MemoryStream(bytes);
    std::uint64_t available = bytes.size();
    std::unique_ptr<ZVPT_Atom> atom;
    ASSERT_EQ(Factory().CreateAtomFromStream(*source, available, atom), ZVPT_SUCCESS);
    // Moving the source after creation shows that writing the unknown atom's fields neither
    // depends on nor disturbs the source's current position.
    source->Seek(22);

    auto fieldsOnly = MemoryStream();
    ASSERT_EQ(atom->WriteFields(*fieldsOnly), ZVPT_SUCCESS);
    EXPECT_EQ(fieldsOnly->GetData(), payload);
    EXPECT_EQ(Position(*source), 22u);

    auto whole = MemoryStream();
    ASSERT_EQ(atom->Write(*whole), ZVPT_SUCCESS);
    // Only the 20 bytes of the atom are written back; the trailing 0xFFFFFFFF word after it is not
    // part of the atom.
    EXPECT_EQ(whole->GetData(), Bytes(bytes.begin(), bytes.begin() + 20));
}

TEST_F(ZVPT_AtomFactoryTest, AnUnknownAtomKeepsItsSourceAlive) {
    Bytes bytes = ByteWriter().Atom("what", {7, 7}).Take();
    std::unique_ptr<ZVPT_Atom> atom;
    {
        auto source = MemoryStream(bytes);
        std::uint64_t available = bytes.size();
        ASSERT_EQ(Factory().CreateAtomFromStream(*source, available, atom), ZVPT_SUCCESS);
    }  // the creator's reference is gone
    // The atom still holds its own reference to the source stream, so its payload can be copied
    // after the scope that made the stream has closed.
    auto copy = MemoryStream();
    ASSERT_EQ(atom->WriteFields(*copy), ZVPT_SUCCESS);
    EXPECT_EQ(copy->GetData(), (Bytes{7, 7}));
}

TEST_F(ZVPT_AtomFactoryTest, SizeZeroRunsToTheEndOfTheStream) {
    // A 32-bit size of 0 means the atom runs to the end of the stream: 8 header bytes + a 36-byte
    // move = 44.
    Bytes bytes = ByteWriter().U32(0).Type("zvpc").Raw(MoveAtom(5, 6)).Take();
    auto stream = MemoryStream(bytes);
    std::unique_ptr<ZVPT_Atom> atom;
    ASSERT_EQ(ZVPT_AtomFactory::CreateAtomFromStreamEnd(*stream, atom), ZVPT_SUCCESS);
    auto* content = dynamic_cast<ZVPT_ZvpcAtom*>(atom.get());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->GetSize(), 44u);
    EXPECT_EQ(content->GetChildCount(), 1u);
    EXPECT_EQ(Position(*stream), 44u);
}

TEST_F(ZVPT_AtomFactoryTest, TheSixtyFourBitFormIsReadAndKept) {
    // Size field 1 selects the 64-bit form; the real size 16 + 36 = 52 follows the type.
    Bytes bytes = ByteWriter().U32(1).Type("zvpc").U64(16 + 36).Raw(MoveAtom(-1, -2)).Take();
    auto stream = MemoryStream(bytes);
    std::unique_ptr<ZVPT_Atom> atom;
    ASSERT_EQ(ZVPT_AtomFactory::CreateAtomFromStreamEnd(*stream, atom), ZVPT_SUCCESS);
    auto* content = dynamic_cast<ZVPT_ZvpcAtom*>(atom.get());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->GetSize32(), 1u);
    EXPECT_EQ(content->GetHeaderSize(), 16u);
    ASSERT_EQ(content->GetChildCount(), 1u);
    auto rewritten = MemoryStream();
    ASSERT_EQ(content->Write(*rewritten), ZVPT_SUCCESS);
    // Writing back gives the identical bytes, so the 64-bit form is kept rather than shortened to
    // the 8-byte header.
    EXPECT_EQ(rewritten->GetData(), bytes);
}

TEST_F(ZVPT_AtomFactoryTest, AContainerEndsItsChildrenAtItsLastFewBytes) {
    // 'zvpc' of 8 + 36 + 5: the last 5 bytes cannot hold an atom.
    Bytes bytes = ByteWriter().U32(49).Type("zvpc").Raw(MoveAtom(1, 1)).Raw(Bytes(5, 0xAA)).Raw(MoveAtom(9, 9)).Take();
    auto stream = MemoryStream(bytes);
    std::unique_ptr<ZVPT_Atom> atom;
    ASSERT_EQ(ZVPT_AtomFactory::CreateAtomFromStreamEnd(*stream, atom), ZVPT_SUCCESS);
    auto* content = dynamic_cast<ZVPT_ZvpcAtom*>(atom.get());
    ASSERT_NE(content, nullptr);
    // The container's 49 bytes are 8 + 36 + 5. After the one move child, the 5 remaining bytes are
    // too few for a header, so they are skipped rather than turned into another child.
    EXPECT_EQ(content->GetChildCount(), 1u);
    EXPECT_EQ(content->GetSize(), 49u);
    EXPECT_EQ(Position(*stream), 49u);
    // The move after the container is read normally.
    ASSERT_EQ(ZVPT_AtomFactory::CreateAtomFromStreamEnd(*stream, atom), ZVPT_SUCCESS);
    EXPECT_EQ(dynamic_cast<ZVPT_MoveDataAtom*>(atom.get())->GetX(), 9);
}

TEST_F(ZVPT_AtomFactoryTest, ChildrenMustLieWithinTheirContainer) {
    // The container claims 20 bytes, its child 36: the child is refused, and the
    // bytes after the container are read once, as the next top-level atom.
    Bytes bytes = ByteWriter().U32(20).Type("zvpc").Raw(MoveAtom(1, 2)).Take();
    auto stream = MemoryStream(bytes);
    std::unique_ptr<ZVPT_Atom> atom;
    ASSERT_EQ(ZVPT_AtomFactory::CreateAtomFromStreamEnd(*stream, atom), ZVPT_SUCCESS);
    auto* content = dynamic_cast<ZVPT_ZvpcAtom*>(atom.get());
    ASSERT_NE(content, nullptr);
    // The 36-byte move would end past the container's end at 20, so it is not added. The stream is
    // still left at the container's declared end.
    EXPECT_EQ(content->GetChildCount(), 0u);
    EXPECT_EQ(Position(*stream), 20u);
}

TEST_F(ZVPT_AtomFactoryTest, KindsAreNotTiedToTheirContainer) {
    // A bare move at the top level, outside any 'zvpc', is still made into a move atom.
    Bytes bytes = MoveAtom(-5, 7);
    auto stream = MemoryStream(bytes);
    std::unique_ptr<ZVPT_Atom> atom;
    ASSERT_EQ(ZVPT_AtomFactory::CreateAtomFromStreamEnd(*stream, atom), ZVPT_SUCCESS);
    EXPECT_NE(dynamic_cast<ZVPT_MoveDataAtom*>(atom.get()), nullptr);
}

TEST_F(ZVPT_AtomFactoryTest, KnownKindsBelowTheirFixedFieldsBecomeUnknown) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Each atom is too short for its kind's fixed part. 'ftyp' holds only a 4-byte brand. The full
    // atoms hold 0 or 3 of the 4 version/flags bytes.
    const Case cases[] = {
        {"ftyp of 12", ByteWriter().Atom("ftyp", ByteWriter().Type("kelm").Take()).Take()},
        {"full atom of 8", ByteWriter().Atom("zvpp", {}).Take()},
        {"full atom of 11", ByteWriter().Atom("zvpp", {1, 0, 0}).Take()},
        {"zvpm of 11", ByteWriter().Atom("zvpm", {1, 0, 0}).Take()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A complete move follows each short atom to show the stream ends exactly at the short
        // atom's declared size.
        Bytes bytes = ByteWriter().Raw(c.bytes).Raw(MoveAtom(8, 8)).Take();
        auto stream = MemoryStream(bytes);
        std::unique_ptr<ZVPT_Atom> atom;
        ASSERT_EQ(ZVPT_AtomFactory::CreateAtomFromStreamEnd(*stream, atom), ZVPT_SUCCESS);
        EXPECT_NE(dynamic_cast<ZVPT_UnknownAtom*>(atom.get()), nullptr);
        EXPECT_EQ(atom->GetSize(), c.bytes.size());
        ASSERT_EQ(ZVPT_AtomFactory::CreateAtomFromStreamEnd(*stream, atom), ZVPT_SUCCESS);
        ASSERT_NE(dynamic_cast<ZVPT_MoveDataAtom*>(atom.get()), nullptr);
        EXPECT_EQ(dynamic_cast<ZVPT_MoveDataAtom*>(atom.get())->GetY(), 8);
    }
}

// A data, header or image atom that ends early keeps the fields it holds, the
// others 0, and the next atom is read where the short one ends.
TEST_F(ZVPT_AtomFactoryTest, ShortDataAtomsKeepTheFieldsTheyHold) {
    const Bytes times = ByteWriter().U64(10).U64(20).Take();
    struct Case {
        const char* name;
        Bytes bytes;
        std::string fields;
    };
    // Expected descriptions for atoms cut short. "zvpm of 35" holds both times, x = -3 and only 3
    // of y's 4 bytes, so y stays 0. "zvpz of 31" has 3 of the zoom's 4 bytes. "zvpk of 35" has its
    // cursor 7 but no complete entry count. "zvpo of 27" has a start time and 7 of the duration's
    // 8 bytes. The empty header reports zoom 0.1 where its other fields read 0.
    const Case cases[] = {
        {"zvpm of 12", ByteWriter().FullAtom("zvpm", {}).Take(), "move 0 0 0 0"},
        {"zvpm of 20", ByteWriter().FullAtom("zvpm", ByteWriter().U64(10).Take()).Take(), "move 10 0 0 0"},
        {"zvpm of 35", ByteWriter().FullAtom("zvpm", ByteWriter().Raw(times).U32(-3).U24(9).Take()).Take(),
         "move 10 20 -3 0"},
        {"zvpz of 31", ByteWriter().FullAtom("zvpz", ByteWriter().Raw(times).U24(0x3F8000).Take()).Take(),
         "zoom 10 20 0"},
        {"zvpk of 28", ByteWriter().FullAtom("zvpk", times).Take(), "stroke 10 20 0 0"},
        {"zvpk of 35", ByteWriter().FullAtom("zvpk", ByteWriter().Raw(times).U32(7).U24(1).Take()).Take(),
         "stroke 10 20 7 0"},
        {"zvpo of 12", ByteWriter().FullAtom("zvpo", {}).Take(), "pen 0 0 ''"},
        {"zvpo of 27", ByteWriter().FullAtom("zvpo", ByteWriter().U64(10).Raw(Bytes(7, 0x41)).Take()).Take(),
         "pen 10 0 ''"},
        {"zvpo of 31", ByteWriter().FullAtom("zvpo", ByteWriter().Raw(times).Utf16(u"ab").U8(0x43).Take()).Take(),
         "pen 10 20 'ab'"},
        {"zvpi of 12", ByteWriter().FullAtom("zvpi", {}).Take(), "image 0 ''"},
        {"zvpi of 19", ByteWriter().FullAtom("zvpi", Bytes(7, 0xFF)).Take(), "image 0 ''"},
        {"zvpi of 25", ByteWriter().FullAtom("zvpi", ByteWriter().U64(2).U8(7).U8(8).Utf16(u"x").U8(1).Take()).Take(),
         "image 2 'x'"},
        // The header atom of 71 bytes keeps all but its background colour; its
        // zoom of 0.5 is in range and read as it is.
        {"zvph of 71",
         ByteWriter().FullAtom("zvph", ByteWriter().U64(1).U64(2).U32(1).U64(3).U32(640).U32(480).U32(800).U32(600)
                                          .U32(-4).U32(5).F32(0.5f).U24(0xFFFFFF).Take()).Take(),
         "header 1 2 3 640x480 800x600 -4 5 0.5 0"},
        {"zvph of 12", ByteWriter().FullAtom("zvph", {}).Take(), "header 0 0 0 0x0 0x0 0 0 0.1 0"},
    };
    // Turns each known kind into one line of its fields, so a single string comparison checks them
    // all. Any other kind gives "other", which matches no expected case.
    auto describe = [](ZVPT_Atom* atom) -> std::string {
        if (auto* move = dynamic_cast<ZVPT_MoveDataAtom*>(atom)) {
            return "move " + std::to_string(move->GetStartTime()) + " " + std::to_string(move->GetDuration()) + " " +
                   std::to_string(move->GetX()) + " " + std::to_string(move->GetY());
        }
        if (auto* zoom = dynamic_cast<ZVPT_ZoomDataAtom*>(atom)) {
            // The zoom is truncated to an integer here, so a missing zoom of 0 prints as 0.
            return "zoom " + std::to_string(zoom->GetStartTime()) + " " + std::to_string(zoom->GetDuration()) + " " +
                   std::to_string(static_cast<int>(zoom->GetZoom()));
        }
        if (auto* stroke = dynamic_cast<ZVPT_StrokeDataAtom*>(atom)) {
            return "stroke " + std::to_string(stroke->GetStartTime()) + " " + std::to_string(stroke->GetDuration()) +
                   " " + std::to_string(stroke->GetCursorId()) + " " +
                   std::to_string(stroke->GetEntries().GetItemCount());
        }
        if (auto* pen = dynamic_cast<ZVPT_SetPenDataAtom*>(atom)) {
            return "pen " + std::to_string(pen->GetStartTime()) + " " + std::to_string(pen->GetDuration()) + " '" +
                   Utf16ToUtf8(pen->GetText()) + "'";
        }
        if (auto* image = dynamic_cast<ZVPT_ImageAtom*>(atom)) {
            return "image " + std::to_string(image->GetData().GetDataSize()) + " '" + Utf16ToUtf8(image->GetText()) +
                   "'";
        }
        if (auto* header = dynamic_cast<ZVPT_DataHeaderAtom*>(atom)) {
            const ZVPT_DataHeaderFields& f = header->GetFields();
            char zoom[32];
            // %g prints the float zoom in its shortest form, such as 0.5 or 0.1, to match the
            // expected text.
            std::snprintf(zoom, sizeof zoom, "%g", static_cast<double>(f.zoom));
            return "header " + std::to_string(f.firstSaveTimeSec) + " " + std::to_string(f.saveTimeSec) + " " +
                   std::to_string(f.totalPlayTimeMs) + " " + std::to_string(f.viewWidth) + "x" +
                   std::to_string(f.viewHeight) + " " + std::to_string(f.canvasWidth) + "x" +
                   std::to_string(f.canvasHeight) + " " + std::to_string(f.moveX) + " " + std::to_string(f.moveY) +
                   " " + zoom + " " + std::to_string(f.backgroundColor);
        }
        return "other";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = ByteWriter().Raw(c.bytes).Raw(MoveAtom(8, 8)).Take();
        auto stream = MemoryStream(bytes);
        std::unique_ptr<ZVPT_Atom> atom;
        ASSERT_EQ(ZVPT_AtomFactory::CreateAtomFromStreamEnd(*stream, atom), ZVPT_SUCCESS);
        EXPECT_EQ(describe(atom.get()), c.fields);
        EXPECT_EQ(atom->GetSize(), c.bytes.size());
        EXPECT_EQ(Position(*stream), c.bytes.size());
        ASSERT_EQ(ZVPT_AtomFactory::CreateAtomFromStreamEnd(*stream, atom), ZVPT_SUCCESS);
        // The move placed after the short atom is read whole, so the short atom consumed exactly
        // its declared size and no more.
        EXPECT_EQ(describe(atom.get()), "move 10 20 8 8");
    }
}

TEST_F(ZVPT_AtomFactoryTest, TypeHandlersMakeUnknownKindsWithTheirContext) {
    // Records the context of every call and makes a plain container atom only for 'cust'. Any
    // other type returns failure and is left to the factory.
    class Handler : public ZVPT_AtomFactory::TypeHandler {
    public:
        explicit Handler(std::vector<std::uint32_t>* contexts) : m_contexts(contexts) {}
        int CreateAtom(std::uint32_t type, std::uint32_t, std::uint64_t, ZVPT_ByteStream&, std::uint32_t context,
                       std::unique_ptr<ZVPT_Atom>& out) override {
            m_contexts->push_back(context);
            if (type != ZVPT_FourCC("cust")) return ZVPT_FAILURE;
            out = std::make_unique<ZVPT_ContainerAtom>(type, false);
            return ZVPT_SUCCESS;
        }
        std::vector<std::uint32_t>* m_contexts;
    };
    std::vector<std::uint32_t> contexts;
    ASSERT_EQ(Factory().AddTypeHandler(std::make_unique<Handler>(&contexts)), ZVPT_SUCCESS);
    // A 24-byte 'zvpc' holding empty 'cust' and 'othr' atoms (8 + 8 + 8 = 24), followed by an
    // empty top-level 'cust'.
    Bytes bytes = ByteWriter().U32(24).Type("zvpc").Atom("cust", {}).Atom("othr", {}).Atom("cust", {}).Take();
    auto stream = MemoryStream(bytes);
    std::unique_ptr<ZVPT_Atom> atom;
    ASSERT_EQ(ZVPT_AtomFactory::CreateAtomFromStreamEnd(*stream, atom), ZVPT_SUCCESS);
    // The handler is consulted for both children, including 'othr', and in each case the context
    // is the enclosing 'zvpc'.
    EXPECT_EQ(contexts, (std::vector<std::uint32_t>{ZVPT_ATOM_TYPE_ZVPC, ZVPT_ATOM_TYPE_ZVPC}));
    ASSERT_EQ(ZVPT_AtomFactory::CreateAtomFromStreamEnd(*stream, atom), ZVPT_SUCCESS);
    // The top-level 'cust' comes back as the handler's container atom. Its context is 0 because
    // nothing encloses it.
    EXPECT_EQ(contexts.back(), 0u);  // at the top
    EXPECT_NE(dynamic_cast<ZVPT_ContainerAtom*>(atom.get()), nullptr);
    // The factory pops every context it pushed while reading nested atoms, so the stack ends
    // empty.
    EXPECT_EQ(Factory().GetContextDepth(), 0u);
}

TEST_F(ZVPT_AtomFactoryTest, TheContextStackMirrorsNesting) {
    ZVPT_AtomFactory& factory = Factory();
    // An empty context stack reports 0, the same value handlers saw for top-level atoms.
    EXPECT_EQ(factory.GetContext(), 0u);
    factory.PopContext();  // harmless when empty
    factory.PushContext(ZVPT_FourCC("aaaa"));
    factory.PushContext(ZVPT_FourCC("bbbb"));
    EXPECT_EQ(factory.GetContext(), ZVPT_FourCC("bbbb"));
    factory.PopContext();
    EXPECT_EQ(factory.GetContext(), ZVPT_FourCC("aaaa"));
    // Resetting the shared factory also empties its context stack.
    ZVPT_DefaultAtomFactory::ResetForTesting();
    EXPECT_EQ(factory.GetContextDepth(), 0u);
}

TEST_F(ZVPT_AtomFactoryTest, NestingBeyondTheLimitIsKeptAsOneUnknownAtom) {
    // 20 containers, each holding the next.
    const int levels = 20;
    ByteWriter writer;
    // Header-only containers nested 20 deep. Level i declares 8 * (20 - i) bytes, so the outermost
    // is 160 and the innermost 8. Each container exactly encloses the next.
    for (int i = 0; i < levels; ++i) writer.U32(static_cast<std::uint32_t>(8 * (levels - i))).Type("zvpc");
    Bytes bytes = writer.Take();
    auto stream = MemoryStream(bytes);
    std::unique_ptr<ZVPT_Atom> atom;
    ASSERT_EQ(ZVPT_AtomFactory::CreateAtomFromStreamEnd(*stream, atom), ZVPT_SUCCESS);
    EXPECT_EQ(atom->GetTreeHeight(), kZvptMaxAtomDepth);
    ZVPT_Atom* at = atom.get();
    // Walks down the single chain of children through the levels that are still parsed as
    // containers.
    for (int depth = 1; depth < kZvptMaxAtomDepth; ++depth) {
        auto* container = dynamic_cast<ZVPT_ZvpcAtom*>(at);
        ASSERT_NE(container, nullptr) << depth;
        ASSERT_EQ(container->GetChildCount(), 1u);
        at = container->GetChildren().GetFirstItem()->m_value;
    }
    EXPECT_NE(dynamic_cast<ZVPT_UnknownAtom*>(at), nullptr);
    // The atom at the depth limit is kept whole as an unknown atom. Its size covers its own header
    // and every deeper header: 8 bytes for each remaining level.
    EXPECT_EQ(at->GetSize(), 8u * (levels - kZvptMaxAtomDepth + 1));
    // Written back, the tree gives the same bytes.
    auto rewritten = MemoryStream();
    ASSERT_EQ(atom->Write(*rewritten), ZVPT_SUCCESS);
    // The unknown atom keeps the deeper headers as raw bytes, so the tree writes back identical to
    // the input.
    EXPECT_EQ(rewritten->GetData(), bytes);
}

}  // namespace
}  // namespace kelm
