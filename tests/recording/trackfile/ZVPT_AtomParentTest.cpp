// The atom base, parents and containers: sizes, forms, tree operations, writing.
#include "recording/trackfile/ZVPT_AtomParent.h"

#include <gtest/gtest.h>

#include "recording/trackfile/ZVPT_ContainerAtom.h"
#include "recording/trackfile/ZVPT_FourCC.h"
#include "recording/trackfile/ZVPT_Result.h"
#include "tests/recording/trackfile/TrackFileTestSupport.h"

namespace kelm {
namespace {

using test::Hex;
using test::MemoryStream;

// An atom with a given number of field bytes, of which it may write fewer.
class TestAtom : public ZVPT_Atom {
public:
    // A full atom passes 1 as its third base argument, and the written header then shows 01
    // followed by three zero bytes, so the first test reads this as version 1 with zero flags.
    TestAtom(std::uint32_t type, std::uint64_t fieldBytes, bool full = false, std::uint64_t shortBy = 0)
        : ZVPT_Atom(type, full, full ? 1 : 0, 0), m_fieldBytes(fieldBytes), m_shortBy(shortBy) {
        // This call belongs in the derived constructor: a virtual call from the base constructor
        // would not reach this class's GetFieldsSize, and m_fieldBytes is only set here.
        UpdateSize();
    }
    std::uint64_t GetFieldsSize() override { return m_fieldBytes; }
    // Writes m_fieldBytes minus m_shortBy bytes of 0xEE, so 12 with shortBy 10 writes 2. The
    // condition is written as an addition so that a shortBy at or above the size writes nothing
    // instead of wrapping round. It stops at the first failed byte and returns that code.
    int WriteFields(ZVPT_ByteStream& stream) override {
        for (std::uint64_t i = 0; i + m_shortBy < m_fieldBytes; ++i) {
            int result = stream.WriteUI08(0xEE);
            if (ZVPT_FAILED(result)) return result;
        }
        return ZVPT_SUCCESS;
    }
    // Moves to the 64-bit header while keeping the current total, so the header grows by 8 and the
    // fields shrink by 8.
    void Make64BitForm() { SetSize64Form(GetSize()); }

private:
    std::uint64_t m_fieldBytes;
    std::uint64_t m_shortBy;
};

// A parent that records its notifications.
class RecordingParent : public ZVPT_AtomParent {
public:
    // Each hook appends one word, so m_log keeps the order in which the parent was told of
    // changes.
    void OnChildChanged(ZVPT_Atom*) override { m_log += "changed "; }
    void OnChildAdded(ZVPT_Atom*) override { m_log += "added "; }
    void OnChildRemoved(ZVPT_Atom*) override { m_log += "removed "; }
    std::string m_log;
};

// A plain atom with no fields by default, so its size is the bare 8-byte header.
std::unique_ptr<ZVPT_Atom> Leaf(const char (&type)[5], std::uint64_t fieldBytes = 0) {
    return std::make_unique<TestAtom>(ZVPT_FourCC(type), fieldBytes);
}

std::unique_ptr<ZVPT_Atom> Container(const char (&type)[5]) {
    return std::make_unique<ZVPT_ContainerAtom>(ZVPT_FourCC(type), false);
}

// Rebuilds each child's four-character type from its 32-bit value, high byte first, and joins them
// with commas, giving for example "zzzz,aaaa".
std::string ChildTypes(const ZVPT_AtomParent& parent) {
    std::string out;
    for (auto* item = parent.GetChildren().GetFirstItem(); item != nullptr; item = item->m_next) {
        std::uint32_t type = item->m_value->GetType();
        if (!out.empty()) out += ",";
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(type >> shift));
    }
    return out;
}

// Header sizes are 8 for a plain atom, plus 4 for a full atom and plus 8 for the 64-bit form. The
// total is header plus fields: 8 + 4 = 12 and 12 + 4 = 16.
TEST(ZVPT_Atom, HeaderAndSizeFollowTheForm) {
    TestAtom plain(ZVPT_FourCC("abcd"), 4);
    EXPECT_EQ(plain.GetHeaderSize(), 8u);
    EXPECT_EQ(plain.GetSize(), 12u);
    TestAtom full(ZVPT_FourCC("abcd"), 4, true);
    EXPECT_EQ(full.GetHeaderSize(), 12u);
    EXPECT_EQ(full.GetSize(), 16u);

    // The 64-bit form survives UpdateSize while the size fits 32 bits.
    TestAtom wide(ZVPT_FourCC("abcd"), 24);
    // 40 = 16-byte header + 24 fields, so the size is already consistent and UpdateSize keeps the
    // form. GetSize32 then holds the marker 1.
    wide.SetSize64Form(40);
    wide.UpdateSize();
    EXPECT_EQ(wide.GetHeaderSize(), 16u);
    EXPECT_EQ(wide.GetSize32(), 1u);
    EXPECT_EQ(wide.GetSize(), 40u);
    TestAtom wideFull(ZVPT_FourCC("abcd"), 0, true);
    wideFull.Make64BitForm();
    // Both additions apply: 8 + 4 (full) + 8 (64-bit) = 20.
    EXPECT_EQ(wideFull.GetHeaderSize(), 20u);

    // A size beyond 32 bits takes the 64-bit form instead of wrapping.
    TestAtom huge(ZVPT_FourCC("abcd"), 0x100000000ull);
    // Fields of 2^32 bytes cannot fit the 32-bit size, so the header grows to 16 and the total is
    // 2^32 + 16.
    EXPECT_EQ(huge.GetSize32(), 1u);
    EXPECT_EQ(huge.GetSize(), 0x100000000ull + 16);
}

TEST(ZVPT_Atom, WritesItsHeaderInEachForm) {
    auto stream = MemoryStream();
    TestAtom full(ZVPT_FourCC("abcd"), 1, true);
    ASSERT_EQ(full.Write(*stream), ZVPT_SUCCESS);
    TestAtom wide(ZVPT_FourCC("wxyz"), 0);
    wide.Make64BitForm();
    ASSERT_EQ(wide.Write(*stream), ZVPT_SUCCESS);
    // First atom: size 0x0D = 13 (12-byte full header + 1 field byte), its type bytes, version 01
    // with zero flags, then one EE. Second atom: the marker 1, its type, then the 64-bit size 0x10
    // = 16, the header alone.
    EXPECT_EQ(Hex(stream->GetData()),
              "00 00 00 0D 61 62 63 64 01 00 00 00 EE "
              "00 00 00 01 77 78 79 7A 00 00 00 00 00 00 00 10");
}

// Position 0 inserts at the head, -1 appends, and position n places the child at index n. Traced:
// [a], then [a,c], then b at 1 gives [a,b,c], then z at 0 gives [z,a,b,c]. Position 1 on an empty
// parent, 5 with four children, and -2 are refused.
TEST(ZVPT_AtomParent, AddChildPositions) {
    ZVPT_AtomParent parent;
    auto a = Leaf("aaaa");
    EXPECT_EQ(parent.AddChild(a, 1), ZVPT_ERROR_OUT_OF_RANGE);  // nothing to insert after
    // A refused add leaves the pointer with the caller, and a successful one empties it because
    // ownership moved to the parent.
    EXPECT_NE(a, nullptr);                                       // still the caller's
    EXPECT_EQ(parent.AddChild(a, 0), ZVPT_SUCCESS);
    EXPECT_EQ(a, nullptr);
    auto c = Leaf("cccc");
    EXPECT_EQ(parent.AddChild(c, -1), ZVPT_SUCCESS);
    auto b = Leaf("bbbb");
    EXPECT_EQ(parent.AddChild(b, 1), ZVPT_SUCCESS);
    auto z = Leaf("zzzz");
    EXPECT_EQ(parent.AddChild(z, 0), ZVPT_SUCCESS);
    auto x = Leaf("xxxx");
    EXPECT_EQ(parent.AddChild(x, 5), ZVPT_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(parent.AddChild(x, -2), ZVPT_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(ChildTypes(parent), "zzzz,aaaa,bbbb,cccc");
}

TEST(ZVPT_AtomParent, RefusesAtomsThatBelongElsewhere) {
    ZVPT_AtomParent first;
    ZVPT_AtomParent second;
    auto leaf = Leaf("aaaa");
    ZVPT_Atom* raw = leaf.get();
    ASSERT_EQ(first.AddChild(leaf), ZVPT_SUCCESS);

    // A second owner of an atom that already has a parent. It is released after the call so the
    // atom is not deleted twice.
    std::unique_ptr<ZVPT_Atom> alias(raw);
    EXPECT_EQ(second.AddChild(alias), ZVPT_ERROR_INVALID_PARAMETER);
    alias.release();  // the first parent still owns it

    std::unique_ptr<ZVPT_Atom> removed;
    // Removing an atom that is not this parent's child fails and leaves the output pointer empty.
    EXPECT_EQ(second.RemoveChild(raw, removed), ZVPT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(removed, nullptr);
    EXPECT_EQ(first.GetChildCount(), 1u);
    EXPECT_EQ(second.GetChildCount(), 0u);

    // DeleteChild picks by type and occurrence index, and fails when nothing matches.
    EXPECT_EQ(first.DeleteChild(ZVPT_FourCC("bbbb"), 0), ZVPT_FAILURE);
    EXPECT_EQ(first.DeleteChild(ZVPT_FourCC("aaaa"), 0), ZVPT_SUCCESS);
    EXPECT_EQ(first.GetChildCount(), 0u);
}

TEST(ZVPT_AtomParent, RemoveAndDetachHandTheChildBack) {
    RecordingParent parent;
    auto leaf = Leaf("aaaa");
    ZVPT_Atom* raw = leaf.get();
    parent.AddChild(leaf);
    std::unique_ptr<ZVPT_Atom> back;
    // Detach hands ownership back and clears the parent link, and the parent is told of the
    // removal. A second Detach on an atom with no parent still succeeds but returns nothing.
    ASSERT_EQ(raw->Detach(back), ZVPT_SUCCESS);
    EXPECT_EQ(back.get(), raw);
    EXPECT_EQ(raw->GetParent(), nullptr);
    EXPECT_EQ(parent.m_log, "added removed ");
    std::unique_ptr<ZVPT_Atom> none;
    EXPECT_EQ(raw->Detach(none), ZVPT_SUCCESS);
    EXPECT_EQ(none, nullptr);
}

TEST(ZVPT_AtomParent, GetChildCountsOnlyItsType) {
    ZVPT_AtomParent parent;
    // The fields size tells the children apart: 0 to 4 in order.
    for (std::uint32_t type : {ZVPT_FourCC("zvpm"), ZVPT_FourCC("zvpk"), ZVPT_FourCC("zvpm"), ZVPT_FourCC("zvpz"),
                               ZVPT_FourCC("zvpm")}) {
        // The child count before each add becomes its field size, so the zvpm atoms have sizes 0,
        // 2 and 4. Occurrence 1 is therefore size 2, and occurrence 3 does not exist.
        std::unique_ptr<ZVPT_Atom> leaf = std::make_unique<TestAtom>(type, parent.GetChildCount());
        parent.AddChild(leaf);
    }
    ZVPT_Atom* second = parent.GetChild(ZVPT_FourCC("zvpm"), 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetFieldsSize(), 2u);
    EXPECT_EQ(parent.GetChild(ZVPT_FourCC("zvpm"), 3), nullptr);
    EXPECT_EQ(parent.GetChild(ZVPT_FourCC("zvpz"), 0)->GetFieldsSize(), 3u);
}

TEST(ZVPT_AtomParent, FindChildWalksPaths) {
    ZVPT_AtomParent root;
    auto abcd = Container("abcd");
    auto* container = static_cast<ZVPT_ContainerAtom*>(abcd.get());
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<ZVPT_Atom> leaf = std::make_unique<TestAtom>(ZVPT_FourCC("efgh"), i);
        container->AddChild(leaf);
    }
    root.AddChild(abcd);
    auto leafAtTop = Leaf("leaf");
    root.AddChild(leafAtTop);

    // Path segments are four-character types joined by '/', each with an optional [n] occurrence
    // index. efgh[2] is the third leaf, which has size 2.
    ZVPT_Atom* third = root.FindChild("abcd/efgh[2]", false, false);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetFieldsSize(), 2u);
    EXPECT_EQ(root.FindChild("abcd[0]/efgh[1]", false, false)->GetFieldsSize(), 1u);
    EXPECT_EQ(root.FindChild("abcd", false, false), container);

    // Rejected: an empty path, names of the wrong length, a trailing slash, an unclosed, empty or
    // non-numeric index, an index past the count or too large to parse, a step into a leaf, and an
    // absent name. Without autoCreate none of them adds a child.
    for (const char* bad : {"", "abc", "abcde", "abcd/", "abcd[0", "abcd[]", "abcd[x]", "abcd/efgh[9]", "leaf/efgh",
                            "abcd/efgh[99999999999]", "zzzz"}) {
        EXPECT_EQ(root.FindChild(bad, false, false), nullptr) << bad;
    }
    EXPECT_EQ(root.GetChildCount(), 2u);

    // With autoCreate a missing first segment becomes an empty container.
    ZVPT_Atom* created = root.FindChild("newc", true, false);
    // The created container is empty, so its size is 8. With the third argument true the created
    // atom is full (12 bytes) at version 0. An index of 1 on a missing name is not created at all.
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetSize(), 8u);
    ZVPT_Atom* createdFull = root.FindChild("abcd/full", true, true);
    ASSERT_NE(createdFull, nullptr);
    EXPECT_EQ(createdFull->GetSize(), 12u);
    EXPECT_EQ(createdFull->GetVersion(), 0u);
    EXPECT_EQ(root.FindChild("miss[1]", true, false), nullptr);
    EXPECT_EQ(ChildTypes(root), "abcd,leaf,newc");
}

TEST(ZVPT_ContainerAtom, SizeFollowsChildrenUpTheChain) {
    RecordingParent root;
    auto outer = Container("outr");
    auto* outerAtom = static_cast<ZVPT_ContainerAtom*>(outer.get());
    auto inner = Container("innr");
    auto* innerAtom = static_cast<ZVPT_ContainerAtom*>(inner.get());
    outerAtom->AddChild(inner);
    root.AddChild(outer);
    // The log is cleared so that only notifications caused by the leaf adds below remain.
    root.m_log.clear();

    for (int i = 0; i < 3; ++i) {
        auto leaf = Leaf("leaf", 12);
        ASSERT_EQ(leaf->GetSize(), 20u);
        innerAtom->AddChild(leaf);
    }
    // Sizes rise through the chain: inner = 8 + 3 × 20 = 68 and outer = 8 + 68 = 76. The root is
    // told once per leaf add.
    EXPECT_EQ(innerAtom->GetSize(), 68u);
    EXPECT_EQ(outerAtom->GetSize(), 76u);
    EXPECT_EQ(root.m_log, "changed changed changed ");

    std::unique_ptr<ZVPT_Atom> removed;
    innerAtom->RemoveChild(innerAtom->GetChild(ZVPT_FourCC("leaf"), 0), removed);
    // Removing a 20-byte leaf lowers both levels by 20.
    EXPECT_EQ(innerAtom->GetSize(), 48u);
    EXPECT_EQ(outerAtom->GetSize(), 56u);
    EXPECT_EQ(outerAtom->GetFieldsSize(), 48u);
}

TEST(ZVPT_ContainerAtom, WritesChildrenAndPadsShortOnes) {
    auto stream = MemoryStream();
    ZVPT_ContainerAtom container(ZVPT_FourCC("cont"), false);
    // Declares 12 field bytes but writes 2. The container fills the other 10 with zeros, so the
    // next child starts where the sizes say it should. Total 0x25 = 37 = 8 + 20 + 9.
    std::unique_ptr<ZVPT_Atom> shortChild = std::make_unique<TestAtom>(ZVPT_FourCC("shrt"), 12, false, 10);
    std::unique_ptr<ZVPT_Atom> next = std::make_unique<TestAtom>(ZVPT_FourCC("next"), 1);
    container.AddChild(shortChild);
    container.AddChild(next);
    ASSERT_EQ(container.Write(*stream), ZVPT_SUCCESS);
    EXPECT_EQ(Hex(stream->GetData()),
              "00 00 00 25 63 6F 6E 74 "
              "00 00 00 14 73 68 72 74 EE EE 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 09 6E 65 78 74 EE");

    // 2,000 bytes short is no padding matter: the write fails.
    auto stream2 = MemoryStream();
    ZVPT_ContainerAtom broken(ZVPT_FourCC("cont"), false);
    std::unique_ptr<ZVPT_Atom> veryShort = std::make_unique<TestAtom>(ZVPT_FourCC("shrt"), 2000, false, 2000);
    broken.AddChild(veryShort);
    EXPECT_EQ(broken.Write(*stream2), ZVPT_FAILURE);
    // Only the container header and the child header (8 + 8) reach the stream before the failure
    // is reported.
    EXPECT_EQ(stream2->GetData().size(), 16u);
}

TEST(ZVPT_ContainerAtom, ReportsItsChildrensWriteFailures) {
    ZVPT_ContainerAtom container(ZVPT_FourCC("cont"), false);
    for (int i = 0; i < 4; ++i) {
        auto leaf = Leaf("leaf", 10);
        container.AddChild(leaf);
    }
    // 4 leaves of 8 + 10 bytes under an 8-byte header give 80.
    const std::uint64_t total = container.ComputeSize();
    ASSERT_EQ(total, 8u + 4 * 18);
    // Every limit below the full size must give an error, which shows that no byte is written
    // without its result being checked. A limit of exactly the size succeeds.
    for (std::uint64_t limit = 0; limit < total; ++limit) {
        test::StreamPtr<test::FailingStream> stream(new test::FailingStream(limit));
        EXPECT_LT(container.Write(*stream), 0) << "limit " << limit;
    }
    test::StreamPtr<test::FailingStream> enough(new test::FailingStream(total));
    EXPECT_EQ(container.Write(*enough), ZVPT_SUCCESS);
}

TEST(ZVPT_AtomParent, RefusesTreesDeeperThanTheLimit) {
    // A chain of containers built bottom-up stops at the limit.
    std::unique_ptr<ZVPT_Atom> chain = Container("deep");
    // Height counts the lone container as 1, and each successful wrap adds a level. The refused
    // wrap leaves the chain in the caller's pointer, as any refused add does.
    int height = 1;
    for (;; ++height) {
        auto parent = std::make_unique<ZVPT_ContainerAtom>(ZVPT_FourCC("deep"), false);
        if (ZVPT_FAILED(parent->AddChild(chain))) break;
        chain = std::move(parent);
    }
    EXPECT_EQ(height, kZvptMaxAtomDepth);
    EXPECT_EQ(chain->GetTreeHeight(), kZvptMaxAtomDepth);

    // Top-down, a file's chain ends at depth 8.
    ZVPT_AtomParent file;
    // The file parent is not itself counted. depth counts the containers added until the next one
    // would pass the limit.
    ZVPT_AtomParent* at = &file;
    int depth = 0;
    for (;;) {
        std::unique_ptr<ZVPT_Atom> next = Container("deep");
        auto* container = static_cast<ZVPT_ContainerAtom*>(next.get());
        if (ZVPT_FAILED(at->AddChild(next))) break;
        at = container;
        ++depth;
    }
    EXPECT_EQ(depth, kZvptMaxAtomDepth);
    // Eight existing levels are walked, and creating a ninth is refused even with autoCreate.
    EXPECT_EQ(file.FindChild("deep/deep/deep/deep/deep/deep/deep/deep/deep", true, false), nullptr);
}

TEST(ZVPT_AtomParent, RefusesToMakeAnAtomItsOwnDescendant) {
    auto top = std::make_unique<ZVPT_ContainerAtom>(ZVPT_FourCC("topc"), false);
    std::unique_ptr<ZVPT_Atom> middle = Container("midc");
    auto* middleAtom = static_cast<ZVPT_ContainerAtom*>(middle.get());
    top->AddChild(middle);
    // Offering the top container as a child of its own child is refused, and the pointer keeps
    // ownership so the tree is still deleted when the test ends.
    std::unique_ptr<ZVPT_Atom> topAsChild(top.release());
    EXPECT_EQ(middleAtom->AddChild(topAsChild), ZVPT_ERROR_INVALID_PARAMETER);
    EXPECT_NE(topAsChild, nullptr);
}

}  // namespace
}  // namespace kelm
