// Byte-exact writing and reading of every atom of the pen-track file.
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "recording/trackfile/ZVPTFileBuilderListener.h"
#include "recording/trackfile/ZVPTFileHelper.h"
#include "recording/trackfile/ZVPT_AtomFactory.h"
#include "recording/trackfile/ZVPT_Convert.h"
#include "recording/trackfile/ZVPT_DataAtom.h"
#include "recording/trackfile/ZVPT_DataHeaderAtom.h"
#include "recording/trackfile/ZVPT_File.h"
#include "recording/trackfile/ZVPT_FourCC.h"
#include "recording/trackfile/ZVPT_FtypAtom.h"
#include "recording/trackfile/ZVPT_ImageAtom.h"
#include "recording/trackfile/ZVPT_PenPropertiesAtom.h"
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

// Serializes one atom into a fresh memory stream. A failed Write is recorded by the EXPECT, but
// the bytes produced so far are still returned.
Bytes Written(ZVPT_Atom& atom) {
    auto stream = MemoryStream();
    EXPECT_EQ(atom.Write(*stream), ZVPT_SUCCESS);
    return stream->GetData();
}

// Reads one atom from the bytes with the default factory.
std::unique_ptr<ZVPT_Atom> ReadOne(const Bytes& bytes) {
    // Only the first atom in the bytes is read, even when another follows it. If the factory
    // fails, the EXPECT records it, and the pointer may stay null for the callers' ASSERT_NE to
    // catch.
    auto stream = MemoryStream(bytes);
    std::unique_ptr<ZVPT_Atom> atom;
    EXPECT_EQ(ZVPT_AtomFactory::CreateAtomFromStreamEnd(*stream, atom), ZVPT_SUCCESS);
    return atom;
}

// dynamic_cast yields null when the factory built another class, so a null here means the bytes
// were read as the wrong atom.
template <typename T>
T* As(const std::unique_ptr<ZVPT_Atom>& atom) {
    return dynamic_cast<T*>(atom.get());
}

// Builds n UTF-16 units 'a', 'b', 'c', and so on. For n = 10 these take 20 bytes on disk.
std::u16string Units(int n) {
    std::u16string text;
    for (int i = 0; i < n; ++i) text.push_back(static_cast<char16_t>(u'a' + i));
    return text;
}

TEST(ZVPT_FileFormat, AnEmptyFileIs96Bytes) {
    ZVPTFileHelper helper;
    ASSERT_TRUE(helper.BuildFile());
    auto stream = MemoryStream();
    ASSERT_TRUE(helper.WriteFile(*stream));
    // The three atoms add up as 16 + 72 + 8 = 96. The ftyp atom holds an 8-byte header, its brand
    // and minor version 1. The zvph atom holds an 8-byte header, the 4-byte 0x01000000 word and 60
    // zero field bytes. The zvpc content atom is empty.
    Bytes expected = ByteWriter()
                         .U32(16).Type("ftyp").Type("kelm").U32(1)
                         .U32(72).Type("zvph").U32(0x01000000).Raw(Bytes(60))
                         .U32(8).Type("zvpc")
                         .Take();
    EXPECT_EQ(Hex(stream->GetData()), Hex(expected));
    // The total counts fields only: 8 for the ftyp brand and version, 60 for the header fields and
    // 0 for the empty content.
    EXPECT_EQ(helper.GetFile()->GetTotalFieldsSize(), 8u + 60u + 0u);
}

TEST(ZVPT_FileFormat, HeaderFieldsLieAtTheirOffsets) {
    class Builder : public ZVPTFileBuilderListener {
    public:
        bool OnBuildBegin() override { return true; }
        bool OnBuildHeader(ZVPT_DataHeaderAtom* header) override {
            ZVPT_DataHeaderFields& f = header->GetFields();
            f.firstSaveTimeSec = 0x0102030405060708ull;
            f.saveTimeSec = 0x1112131415161718ull;
            f.constant = 1;
            f.totalPlayTimeMs = 0x2122232425262728ull;
            f.viewWidth = 640;
            f.viewHeight = 480;
            f.canvasWidth = 1024;
            f.canvasHeight = 768;
            f.moveX = -150;
            f.moveY = 3;
            f.zoom = 1.5f;
            f.backgroundColor = 0x00FFFFFF;
            header->SetPenPropertiesAtom(std::make_unique<ZVPT_PenPropertiesAtom>(u"W=3"));
            return true;
        }
        bool OnBuildContent(ZVPT_ZvpcAtom* content) override {
            std::unique_ptr<ZVPT_Atom> zoom = std::make_unique<ZVPT_ZoomDataAtom>(2.0f, 7, 0);
            return ZVPT_SUCCEEDED(content->AddChild(zoom));
        }
        bool OnBuildEnd() override { return true; }
    } builder;
    ZVPTFileHelper helper(&builder);
    ASSERT_TRUE(helper.BuildFile());
    auto stream = MemoryStream();
    ASSERT_TRUE(helper.WriteFile(*stream));
    // The 60 field bytes in order are two u64 save times, a u32 constant, a u64 play time, four
    // u32 sizes, moveX and moveY in two's complement (-150 becomes 0xFFFFFF6A), the f32 zoom and
    // the u32 colour. The zvpp child adds 12 + 6 = 18 to the header's size, and the zvpz atom
    // takes 12 + 8 + 8 + 4 = 32.
    Bytes expected = ByteWriter()
                         .U32(16).Type("ftyp").Type("kelm").U32(1)
                         .U32(72 + 18).Type("zvph").U32(0x01000000)
                         .U64(0x0102030405060708ull).U64(0x1112131415161718ull).U32(1).U64(0x2122232425262728ull)
                         .U32(640).U32(480).U32(1024).U32(768).U32(0xFFFFFF6A).U32(3).F32(1.5f).U32(0x00FFFFFF)
                         .U32(18).Type("zvpp").U32(0x01000000).Utf16(u"W=3")
                         .U32(8 + 32).Type("zvpc")
                         .U32(32).Type("zvpz").U32(0x01000000).U64(7).U64(0).F32(2.0f)
                         .Take();
    EXPECT_EQ(Hex(stream->GetData()), Hex(expected));

    // And back.
    ZVPTFileHelper reader;
    auto input = MemoryStream(expected);
    // Reading the same bytes back must restore the signed offset and the 64-bit play time, and
    // must leave the image shortcut empty because no zvpi child was stored.
    ASSERT_TRUE(reader.LoadStream(*input));
    ZVPT_DataHeaderAtom* header = reader.GetFile()->GetDataHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetFields().moveX, -150);
    EXPECT_EQ(header->GetFields().totalPlayTimeMs, 0x2122232425262728ull);
    EXPECT_EQ(header->GetFields().zoom, 1.5f);
    ASSERT_NE(header->GetPenPropertiesAtom(), nullptr);
    EXPECT_EQ(header->GetPenPropertiesAtom()->GetText(), u"W=3");
    EXPECT_EQ(header->GetImageAtom(), nullptr);
}

TEST(ZVPT_FileFormat, PenPropertiesTakeTwoBytesPerUnit) {
    ZVPT_PenPropertiesAtom atom(Units(10));
    Bytes bytes = Written(atom);
    // 12 bytes of header and version plus 2 bytes for each of the 10 units give 32.
    EXPECT_EQ(atom.GetSize(), 32u);
    EXPECT_EQ(Hex(bytes), Hex(ByteWriter().U32(32).Type("zvpp").U32(0x01000000).Utf16(Units(10)).Take()));

    // Read back exactly, even with the next atom right behind it.
    Bytes twoAtoms = ByteWriter().Raw(bytes).Raw(bytes).Take();
    // The second copy lies right behind the first. The reader must stop at the first atom's stored
    // size, or the text would take in the next atom's bytes.
    auto read = ReadOne(twoAtoms);
    ASSERT_NE(As<ZVPT_PenPropertiesAtom>(read), nullptr);
    EXPECT_EQ(As<ZVPT_PenPropertiesAtom>(read)->GetText(), Units(10));

    ZVPT_PenPropertiesAtom empty(u"");
    // With empty text, the atom shrinks to its 12-byte header and version word.
    EXPECT_EQ(Hex(Written(empty)), "00 00 00 0C 7A 76 70 70 01 00 00 00");
    auto readEmpty = ReadOne(Written(empty));
    ASSERT_NE(As<ZVPT_PenPropertiesAtom>(readEmpty), nullptr);
    EXPECT_EQ(As<ZVPT_PenPropertiesAtom>(readEmpty)->GetText(), u"");
}

TEST(ZVPT_FileFormat, ImageAtomWithAndWithoutBytes) {
    ZVPT_ImageAtom noBytes;
    noBytes.SetText(u"a.jpg");
    Bytes bytes = Written(noBytes);
    // 12 + an 8-byte image byte count of 0 + 10 bytes of "a.jpg" = 30. With four image bytes and
    // the text "x", the same layout gives 12 + 8 + 4 + 2 = 26.
    EXPECT_EQ(noBytes.GetSize(), 30u);
    EXPECT_EQ(Hex(bytes), Hex(ByteWriter().U32(30).Type("zvpi").U32(0x01000000).U64(0).Utf16(u"a.jpg").Take()));
    auto read = ReadOne(bytes);
    ASSERT_NE(As<ZVPT_ImageAtom>(read), nullptr);
    EXPECT_EQ(As<ZVPT_ImageAtom>(read)->GetData().GetDataSize(), 0u);
    EXPECT_EQ(As<ZVPT_ImageAtom>(read)->GetText(), u"a.jpg");

    ZVPT_ImageAtom withBytes;
    const std::uint8_t image[] = {0xFF, 0xD8, 0xFF, 0xD9};
    withBytes.SetData(image, 4);
    withBytes.SetText(u"x");
    bytes = Written(withBytes);
    EXPECT_EQ(Hex(bytes),
              Hex(ByteWriter().U32(26).Type("zvpi").U32(0x01000000).U64(4).Raw({0xFF, 0xD8, 0xFF, 0xD9}).Utf16(u"x").Take()));
    read = ReadOne(bytes);
    ASSERT_NE(As<ZVPT_ImageAtom>(read), nullptr);
    const ZVPT_DataBuffer& data = As<ZVPT_ImageAtom>(read)->GetData();
    EXPECT_EQ(Hex(std::span<const std::uint8_t>(data.GetData(), data.GetDataSize())), "FF D8 FF D9");
    EXPECT_EQ(As<ZVPT_ImageAtom>(read)->GetText(), u"x");
}

TEST(ZVPT_FileFormat, AnImageCountBeyondTheAtomTakesWhatTheAtomHolds) {
    // The count claims 1000 image bytes, but only 6 remain after the 20 header bytes. All 6 become
    // the image, and the text gets nothing.
    Bytes bytes = ByteWriter().U32(26).Type("zvpi").U32(0x01000000).U64(1000).Raw({1, 2, 3, 4, 5, 6}).Take();
    auto read = ReadOne(bytes);
    ASSERT_NE(As<ZVPT_ImageAtom>(read), nullptr);
    EXPECT_EQ(As<ZVPT_ImageAtom>(read)->GetData().GetDataSize(), 6u);
    EXPECT_EQ(As<ZVPT_ImageAtom>(read)->GetText(), u"");
}

TEST(ZVPT_FileFormat, StrokesTake24BytesPerPoint) {
    ZVPT_StrokeDataAtom stroke(1000, 0);
    stroke.SetCursorId(3);
    stroke.AppendEntry({1.0f, 2.0f, 0.5f, 0.0f, 0.0f, 1000.0f});
    stroke.AppendEntry({1.5f, 2.5f, -1.0f, 0.0f, 0.0f, 1016.0f});
    stroke.AppendEntry({2.0f, 3.0f, 1.0f, 0.25f, -0.25f, 1033.0f});
    Bytes bytes = Written(stroke);
    // 36 = 12 + u64 start + u64 duration + u32 cursor id + u32 point count. Each point adds six
    // floats in the order x, y, pressure, tiltX, tiltY, timeMs, so three points give 36 + 72 =
    // 108.
    EXPECT_EQ(stroke.GetSize(), 108u);
    Bytes expected = ByteWriter()
                         .U32(108).Type("zvpk").U32(0x01000000).U64(1000).U64(0).U32(3).U32(3)
                         .F32(1.0f).F32(2.0f).F32(0.5f).F32(0.0f).F32(0.0f).F32(1000.0f)
                         .F32(1.5f).F32(2.5f).F32(-1.0f).F32(0.0f).F32(0.0f).F32(1016.0f)
                         .F32(2.0f).F32(3.0f).F32(1.0f).F32(0.25f).F32(-0.25f).F32(1033.0f)
                         .Take();
    EXPECT_EQ(Hex(bytes), Hex(expected));

    auto read = ReadOne(bytes);
    auto* readStroke = As<ZVPT_StrokeDataAtom>(read);
    ASSERT_NE(readStroke, nullptr);
    EXPECT_EQ(readStroke->GetCursorId(), 3u);
    EXPECT_EQ(readStroke->GetStartTime(), 1000u);
    ASSERT_EQ(readStroke->GetEntries().GetItemCount(), 3u);
    EXPECT_EQ(readStroke->GetEntries()[2].tiltY, -0.25f);
    EXPECT_EQ(readStroke->GetEntries()[1].pressure, -1.0f);

    ZVPT_StrokeDataAtom empty(5, 0);
    // A stroke without points is its 36-byte head alone, with a count of 0.
    EXPECT_EQ(Hex(Written(empty)),
              Hex(ByteWriter().U32(36).Type("zvpk").U32(0x01000000).U64(5).U64(0).U32(0).U32(0).Take()));
}

TEST(ZVPT_FileFormat, AMoveStoresSignedOffsets) {
    ZVPT_MoveDataAtom move(1, 2, -5, 7);
    Bytes bytes = Written(move);
    // 0x24 = 36 is made of 12 + u64 start 1 + u64 duration 2 + x and y as signed 32-bit values,
    // where -5 is stored as FF FF FF FB.
    EXPECT_EQ(Hex(bytes), "00 00 00 24 7A 76 70 6D 01 00 00 00 00 00 00 00 00 00 00 01 "
                          "00 00 00 00 00 00 00 02 FF FF FF FB 00 00 00 07");
    auto read = ReadOne(bytes);
    ASSERT_NE(As<ZVPT_MoveDataAtom>(read), nullptr);
    EXPECT_EQ(As<ZVPT_MoveDataAtom>(read)->GetX(), -5);
    EXPECT_EQ(As<ZVPT_MoveDataAtom>(read)->GetY(), 7);
    EXPECT_EQ(As<ZVPT_MoveDataAtom>(read)->GetDuration(), 2u);
}

TEST(ZVPT_FileFormat, ZoomAndSetPenAtoms) {
    ZVPT_ZoomDataAtom zoom(0.5f, 9, 4);
    Bytes bytes = Written(zoom);
    EXPECT_EQ(Hex(bytes), Hex(ByteWriter().U32(32).Type("zvpz").U32(0x01000000).U64(9).U64(4).F32(0.5f).Take()));
    auto read = ReadOne(bytes);
    ASSERT_NE(As<ZVPT_ZoomDataAtom>(read), nullptr);
    EXPECT_EQ(As<ZVPT_ZoomDataAtom>(read)->GetZoom(), 0.5f);

    ZVPT_SetPenDataAtom setPen(3, 0, u"C=255;W=4");
    bytes = Written(setPen);
    // 12 + u64 start + u64 duration = 28, and the nine units of "C=255;W=4" add 18.
    EXPECT_EQ(setPen.GetSize(), 28u + 18u);
    EXPECT_EQ(Hex(bytes),
              Hex(ByteWriter().U32(46).Type("zvpo").U32(0x01000000).U64(3).U64(0).Utf16(u"C=255;W=4").Take()));
    read = ReadOne(bytes);
    ASSERT_NE(As<ZVPT_SetPenDataAtom>(read), nullptr);
    EXPECT_EQ(As<ZVPT_SetPenDataAtom>(read)->GetText(), u"C=255;W=4");
    EXPECT_EQ(As<ZVPT_SetPenDataAtom>(read)->GetStartTime(), 3u);
}

TEST(ZVPT_FileFormat, PointTimesAreNearestFloatsAndReadBackTruncated) {
    ZVPT_StrokeDataAtom stroke(0, 0);
    // 16777217 is 2^24 + 1, which a float cannot hold. The cast rounds it to 16777216, whose bits
    // are 4B 80 00 00, and that is the value read back.
    const std::uint64_t timeMs = 16777217;
    stroke.AppendEntry({0, 0, 0, 0, 0, static_cast<float>(timeMs)});
    Bytes bytes = Written(stroke);
    EXPECT_EQ(Hex(std::span<const std::uint8_t>(bytes).subspan(bytes.size() - 4)), "4B 80 00 00");
    auto read = ReadOne(bytes);
    ASSERT_NE(As<ZVPT_StrokeDataAtom>(read), nullptr);
    EXPECT_EQ(ZVPT_FloatToUI64(As<ZVPT_StrokeDataAtom>(read)->GetEntries()[0].timeMs), 16777216u);
}

TEST(ZVPT_FileFormat, FloatConversionsAreCheckedAtTheEdges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and all negative values give 0. Finite values truncate toward zero, so 1033.9 gives
    // 1033, and anything at or beyond the range, +inf included, saturates to the maximum.
    EXPECT_EQ(ZVPT_FloatToUI64(nan), 0u);
    EXPECT_EQ(ZVPT_FloatToUI64(-1.5f), 0u);
    EXPECT_EQ(ZVPT_FloatToUI64(-inf), 0u);
    EXPECT_EQ(ZVPT_FloatToUI64(1033.9f), 1033u);
    EXPECT_EQ(ZVPT_FloatToUI64(1e30f), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(ZVPT_FloatToUI64(inf), std::numeric_limits<std::uint64_t>::max());
    // The signed conversion truncates toward zero on both sides, maps NaN to 0 and saturates at
    // both ends of int32.
    EXPECT_EQ(ZVPT_FloatToI32(-150.7), -150);
    EXPECT_EQ(ZVPT_FloatToI32(150.7), 150);
    EXPECT_EQ(ZVPT_FloatToI32(nan), 0);
    EXPECT_EQ(ZVPT_FloatToI32(1e12), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(ZVPT_FloatToI32(-inf), std::numeric_limits<std::int32_t>::min());
}

TEST(ZVPT_FileFormat, AMoveOfAnotherVersionInsideContentIsUnknown) {
    // Each move is 12 + 24 = 36 bytes. The two differ in FullAtom's last argument, 2 and 1. The
    // one given 2 is still counted and found as the first zvpm child, but as an unknown atom,
    // while the second reads as a move with x = 2.
    Bytes bytes = ByteWriter()
                      .U32(8 + 36 + 36).Type("zvpc")
                      .FullAtom("zvpm", ByteWriter().U64(1).U64(0).U32(1).U32(1).Take(), 2)
                      .FullAtom("zvpm", ByteWriter().U64(2).U64(0).U32(2).U32(2).Take(), 1)
                      .Take();
    auto read = ReadOne(bytes);
    auto* content = As<ZVPT_ZvpcAtom>(read);
    ASSERT_NE(content, nullptr);
    ASSERT_EQ(content->GetChildCount(), 2u);
    EXPECT_NE(dynamic_cast<ZVPT_UnknownAtom*>(content->GetChild(ZVPT_ATOM_TYPE_ZVPM, 0)), nullptr);
    auto* move = dynamic_cast<ZVPT_MoveDataAtom*>(content->GetChild(ZVPT_ATOM_TYPE_ZVPM, 1));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->GetX(), 2);
}

TEST(ZVPT_FileFormat, FileTypeBrandsRoundTrip) {
    ZVPT_FtypAtom fileType;
    // A default file type round-trips as brand kelm, minor version 1, with no compatible brands.
    auto read = ReadOne(Written(fileType));
    auto* readType = As<ZVPT_FtypAtom>(read);
    ASSERT_NE(readType, nullptr);
    EXPECT_EQ(readType->GetMajorBrand(), ZVPT_BRAND_KELM);
    EXPECT_EQ(readType->GetMinorVersion(), 1u);
    EXPECT_EQ(readType->GetCompatibleBrands().GetItemCount(), 0u);

    // Two brands and two bytes that make no brand.
    Bytes bytes = ByteWriter().U32(26).Type("ftyp").Type("kelm").U32(2).Type("abcd").Type("efgh").U8(0).U8(0).Take();
    read = ReadOne(bytes);
    readType = As<ZVPT_FtypAtom>(read);
    ASSERT_NE(readType, nullptr);
    ASSERT_EQ(readType->GetCompatibleBrands().GetItemCount(), 2u);
    EXPECT_EQ(readType->GetCompatibleBrands()[1], ZVPT_FourCC("efgh"));
}

// The view keeps its zoom within [0.1, 100] and divides by it: stored zooms
// outside that range read as the view would clamp them, in the header and in
// zoom atoms alike.
TEST(ZVPT_FileFormat, StoredZoomsAreClampedToTheViewsRange) {
    // Zero of either sign, negative values, the smallest subnormal and normal floats, and the
    // float just below 0.1 all read as 0.1. Above 100, +inf included, reads as 100, and -inf reads
    // as 0.1.
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float stored;
        float read;
    } cases[] = {
        {0.0f, 0.1f},
        {-0.0f, 0.1f},
        {-3.0f, 0.1f},
        {std::numeric_limits<float>::denorm_min(), 0.1f},
        {std::numeric_limits<float>::min(), 0.1f},
        {std::nextafter(0.1f, 0.0f), 0.1f},  // below 0.1 in double precision
        {0.1f, 0.1f},
        {1.0f, 1.0f},
        {100.0f, 100.0f},
        {std::nextafter(100.0f, 1e9f), 100.0f},
        {1e30f, 100.0f},
        {inf, 100.0f},
        {-inf, 0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto zoom = ReadOne(ByteWriter().U32(32).Type("zvpz").U32(0x01000000).U64(1).U64(0).F32(c.stored).Take());
        ASSERT_NE(As<ZVPT_ZoomDataAtom>(zoom), nullptr);
        EXPECT_EQ(As<ZVPT_ZoomDataAtom>(zoom)->GetZoom(), c.read);
        // The 52 zero bytes fill every header field that comes before the zoom. The trailing
        // U32(0) is the background colour, so the zoom sits at the same offset as in a written
        // header.
        auto header = ReadOne(ByteWriter().FullAtom("zvph", ByteWriter().Raw(Bytes(52)).F32(c.stored).U32(0).Take()).Take());
        ASSERT_NE(As<ZVPT_DataHeaderAtom>(header), nullptr);
        EXPECT_EQ(As<ZVPT_DataHeaderAtom>(header)->GetFields().zoom, c.read);
    }
}

TEST(ZVPT_FileFormat, ValuesThatCannotBeDrawnAreRefusedOnReading) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A zoom of NaN: no zoom atom, so the loader makes no action of it.
    auto zoom = ReadOne(ByteWriter().U32(32).Type("zvpz").U32(0x01000000).U64(1).U64(0).F32(nan).Take());
    EXPECT_NE(As<ZVPT_UnknownAtom>(zoom), nullptr);
    // Points with a non-finite or huge value are dropped; the others stay.
    Bytes stroke = ByteWriter()
                       .U32(36 + 5 * 24).Type("zvpk").U32(0x01000000).U64(1).U64(0).U32(0).U32(5)
                       .F32(1).F32(1).F32(1).F32(0).F32(0).F32(1)
                       .F32(nan).F32(1).F32(1).F32(0).F32(0).F32(2)
                       .F32(1).F32(1e30f).F32(1).F32(0).F32(0).F32(3)
                       .F32(1).F32(1).F32(1).F32(0).F32(inf).F32(4)
                       .F32(2).F32(2).F32(1).F32(0).F32(0).F32(5)
                       .Take();
    auto read = ReadOne(stroke);
    auto* readStroke = As<ZVPT_StrokeDataAtom>(read);
    ASSERT_NE(readStroke, nullptr);
    ASSERT_EQ(readStroke->GetEntries().GetItemCount(), 2u);
    EXPECT_EQ(readStroke->GetEntries()[1].timeMs, 5.0f);
    // A header with a NaN zoom is kept, with the zoom made 1.
    Bytes header = ByteWriter().FullAtom("zvph", ByteWriter().Raw(Bytes(52)).F32(nan).U32(0).Take()).Take();
    auto readHeader = ReadOne(header);
    ASSERT_NE(As<ZVPT_DataHeaderAtom>(readHeader), nullptr);
    EXPECT_EQ(As<ZVPT_DataHeaderAtom>(readHeader)->GetFields().zoom, 1.0f);
}

// Strokes of every length with values at and beyond the limits at random places:
// exactly the entries ZVPT_IsLoadableStrokeEntry accepts survive, in order and
// bit for bit, and writing them gives their stored bytes back.
TEST(ZVPT_FileFormat, StrokeEntriesDecodeAndFilterLikeTheReference) {
    // NaNs of both signs, infinities, ±2^24 and the floats just beyond them, the largest float,
    // the smallest subnormal, -0 and 1e30. The test makes no assumption about which of them pass;
    // ZVPT_IsLoadableStrokeEntry alone decides.
    const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                             -std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             16777216.0f,
                             -16777216.0f,
                             std::nextafter(16777216.0f, 1e30f),
                             -std::nextafter(16777216.0f, 1e30f),
                             std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::denorm_min(),
                             -0.0f,
                             1e30f};
    std::mt19937 random(11);
    // Here pick(n) draws from 0 to n-1. Each round builds 0 to 39 points, and roughly one point in
    // three has one random field replaced by a special value.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const int count = pick(40);
        std::vector<ZVPT_StrokeDataEntry> entries;
        ByteWriter writer;
        writer.U32(static_cast<std::uint32_t>(36 + 24 * count)).Type("zvpk").U32(0x01000000).U64(7).U64(0).U32(3).U32(
            static_cast<std::uint32_t>(count));
        for (int i = 0; i < count; ++i) {
            float values[6] = {float(pick(900)), float(pick(700)), 0.5f, 0.0f, -0.25f, float(1000 + i)};
            if (pick(3) == 0) values[pick(6)] = special[pick(static_cast<int>(std::size(special)))];
            for (float v : values) writer.F32(v);
            entries.push_back({values[0], values[1], values[2], values[3], values[4], values[5]});
        }
        auto read = ReadOne(writer.Take());
        auto* stroke = As<ZVPT_StrokeDataAtom>(read);
        ASSERT_NE(stroke, nullptr);
        std::vector<ZVPT_StrokeDataEntry> expected;
        for (const ZVPT_StrokeDataEntry& e : entries) {
            if (ZVPT_IsLoadableStrokeEntry(e)) expected.push_back(e);
        }
        ASSERT_EQ(stroke->GetEntries().GetItemCount(), expected.size());
        ByteWriter again;
        again.U32(static_cast<std::uint32_t>(36 + 24 * expected.size())).Type("zvpk").U32(0x01000000).U64(7).U64(0).U32(
            3).U32(static_cast<std::uint32_t>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const ZVPT_StrokeDataEntry& got = stroke->GetEntries()[i];
            // memcmp compares bits, so -0 against 0 or a NaN's sign would show up as a difference
            // even where == could not tell.
            EXPECT_EQ(std::memcmp(&got, &expected[i], sizeof got), 0) << i;
            const ZVPT_StrokeDataEntry& e = expected[i];
            again.F32(e.x).F32(e.y).F32(e.pressure).F32(e.tiltX).F32(e.tiltY).F32(e.timeMs);
        }
        // The read atom keeps the size it was read with; written afresh it has the
        // size of the entries it kept.
        EXPECT_EQ(Hex(Written(*stroke)), Hex(again.Get()));
    }
}

// The count field claims 0xFFFFFFFF entries, but the 84-byte atom holds two. The read keeps two,
// and a capacity of at most 64 shows that no storage was reserved for the claimed count.
TEST(ZVPT_FileFormat, AStrokeCountIsCappedByTheAtom) {
    // The count claims 4 billion entries; the atom holds two.
    Bytes bytes = ByteWriter()
                      .U32(36 + 48).Type("zvpk").U32(0x01000000).U64(1).U64(0).U32(0).U32(0xFFFFFFFF)
                      .F32(1).F32(1).F32(1).F32(0).F32(0).F32(1)
                      .F32(2).F32(2).F32(1).F32(0).F32(0).F32(2)
                      .Take();
    auto read = ReadOne(bytes);
    auto* stroke = As<ZVPT_StrokeDataAtom>(read);
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->GetEntries().GetItemCount(), 2u);
    EXPECT_LE(stroke->GetEntries().GetCapacity(), 64u);
}

// Read for a history, a stroke's points carry the times the recorder gives them
// on a stroke that starts at the low 32 bits of the stored start: the first
// point kept sets the time line, and times wrap around 32 bits.
TEST(ZVPT_FileFormat, AStrokeReadForAHistoryIsOnTheRecordersTimeLine) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Point {
        float x, time;
        std::uint64_t stored;  // 0: dropped
    };
    const Point points[] = {
        {nan, 7.0f, 0},                  // dropped, so it sets nothing
        {1.0f, 1000.0f, 5000},           // the first kept: start 5000
        {2.0f, 1016.0f, 5016},
        {3.0f, 1050.9f, 5050},           // truncated
        {4.0f, 990.0f, 4990},            // before the first
        {5.0f, -3.0f, 4000},             // a negative time is 0
        {6.0f, 5e9f, 705036704},         // 5,000,000,000 ms: its low 32 bits, then the offset
        {7.0f, 3e20f, 3999},             // beyond 64 bits: all ones
        {8.0f, 4294967040.0f, 3744},     // past the wrap
    };
    ByteWriter writer;
    const std::uint32_t count = static_cast<std::uint32_t>(std::size(points));
    // The stored start 0x700001388 has low 32 bits 0x1388 = 5000, so the first kept point, at
    // 1000, maps to 5000. Each later time t becomes 5000 + (t - 1000) modulo 2^32. For example,
    // 5e9 keeps its low 32 bits, 705032704, and gains 4000.
    writer.U32(36 + 24 * count).Type("zvpk").U32(0x01000000).U64(0x700001388ull).U64(9).U32(2).U32(count);
    for (const Point& p : points) writer.F32(p.x).F32(0.5f).F32(-1.0f).F32(0.25f).F32(0.0f).F32(p.time);
    const Bytes bytes = writer.Take();

    auto stream = MemoryStream(bytes);
    std::unique_ptr<ZVPT_Atom> atom;
    ZVPT_AtomFactory& factory = ZVPT_DefaultAtomFactory::Get();
    // The read form is a setting on the shared default factory. It is put back right after the
    // read, and the EXPECT rather than an ASSERT makes sure that happens, so other tests still
    // read entries.
    factory.SetStrokeReadForm(ZVPT_StrokeReadForm::kHistoryPoints);
    std::uint64_t available = bytes.size();
    EXPECT_EQ(factory.CreateAtomFromStream(*stream, available, atom), ZVPT_SUCCESS);
    factory.SetStrokeReadForm(ZVPT_StrokeReadForm::kEntries);
    auto* stroke = As<ZVPT_StrokeDataAtom>(atom);
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->GetReadForm(), ZVPT_StrokeReadForm::kHistoryPoints);
    EXPECT_EQ(stroke->GetEntries().GetItemCount(), 0u);
    EXPECT_EQ(stroke->GetCursorId(), 2u);
    std::string got, expected;
    for (const StrokePoint& p : stroke->GetHistoryPoints()) {
        EXPECT_EQ(p.y, 0.5f);
        EXPECT_EQ(p.pressure, -1.0f);
        EXPECT_EQ(p.tiltX, 0.25f);
        got += std::to_string(p.x) + "@" + std::to_string(p.time) + " ";
    }
    for (const Point& p : points) {
        if (!std::isnan(p.x)) expected += std::to_string(p.x) + "@" + std::to_string(p.stored) + " ";
    }
    EXPECT_EQ(got, expected);
    // Its times are no longer the file's: it is not written back.
    EXPECT_EQ(stroke->GetFieldsSize(), 24u + 24u * (count - 1));
    auto out = MemoryStream();
    EXPECT_EQ(stroke->Write(*out), ZVPT_ERROR_INVALID_PARAMETER);
}

TEST(ZVPT_FileFormat, HeaderChildrenAreReplacedAndCounted) {
    ZVPT_DataHeaderAtom header;
    // An empty header is 72 bytes. A second pen-properties atom replaces the first instead of
    // adding to it, and "abcd" costs 12 + 8 = 20.
    EXPECT_EQ(header.GetSize(), 72u);
    header.SetPenPropertiesAtom(std::make_unique<ZVPT_PenPropertiesAtom>(u"ab"));
    header.SetPenPropertiesAtom(std::make_unique<ZVPT_PenPropertiesAtom>(u"abcd"));
    EXPECT_EQ(header.GetChildCount(), 1u);
    EXPECT_EQ(header.GetSize(), 72u + 20u);
    // A default image has a zero byte count and no text: 12 + 8 = 20.
    header.SetImageAtom(std::make_unique<ZVPT_ImageAtom>());
    EXPECT_EQ(header.GetSize(), 72u + 20u + 20u);
    // Removing a child clears its shortcut.
    std::unique_ptr<ZVPT_Atom> removed;
    // After the pen properties are removed, only the image remains, so the size is 72 + 20 = 92.
    header.RemoveChild(header.GetPenPropertiesAtom(), removed);
    EXPECT_EQ(header.GetPenPropertiesAtom(), nullptr);
    EXPECT_EQ(header.GetSize(), 92u);
    // Only the two kinds are written.
    std::unique_ptr<ZVPT_Atom> stray = std::make_unique<ZVPT_MoveDataAtom>(0, 0, 0, 0);
    // A child of any other kind is accepted but neither written nor counted, so both the bytes and
    // GetSize stay at 92.
    header.AddChild(stray);
    Bytes bytes = Written(header);
    EXPECT_EQ(bytes.size(), 92u);
    EXPECT_EQ(header.GetSize(), 92u);
}

}  // namespace
}  // namespace kelm
