/*
 * A container atom's content is its children, so writing applies ZVPT_AtomListWriter over them and
 * sizing sums them. The child hooks from ZVPT_AtomParent update the container's size, and
 * SetContentSize reports it to the container's own parent, so a change ripples up to the top.
 * Reading builds children through the factory inside a context scope.
 */
#include "recording/trackfile/ZVPT_ContainerAtom.h"

#include "recording/trackfile/ZVPT_AtomFactory.h"
#include "recording/trackfile/ZVPT_AtomVisitors.h"
#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {

ZVPT_ContainerAtom::ZVPT_ContainerAtom(std::uint32_t type, bool full, std::uint32_t version, std::uint32_t flags)
    : ZVPT_Atom(type, full, version, flags) {}

ZVPT_ContainerAtom::ZVPT_ContainerAtom(std::uint32_t type, std::uint32_t size32, std::uint64_t size, bool full,
                                       std::uint32_t version, std::uint32_t flags)
    : ZVPT_Atom(type, size32, size, full, version, flags) {}

int ZVPT_ContainerAtom::WriteFields(ZVPT_ByteStream& stream) {
    ZVPT_AtomListWriter writer(stream);
    return m_children.Apply(writer);
}

std::uint64_t ZVPT_ContainerAtom::GetFieldsSize() {
    ZVPT_AtomListSizeCalculator calculator;
    m_children.Apply(calculator);
    return calculator.GetTotal();
}

void ZVPT_ContainerAtom::SetContentSize(std::uint64_t contentSize) {
    constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
    // The header is 8 bytes, or 12 for a full atom; e.g. a full container with 100 bytes of
    // children gets size 112.
    std::uint64_t base = 8 + (IsFull() ? 4 : 0);
    // Once in the 64-bit form the container stays there; otherwise it moves there when the total
    // would pass 32 bits, adding 8 bytes for the 64-bit size.
    if (GetSize32() == 1 || contentSize > kMax32 - base) {
        SetSize64Form(contentSize + base + 8);
    } else {
        SetSize(contentSize + base);
    }
    if (GetParent() != nullptr) GetParent()->OnChildChanged(this);
}

void ZVPT_ContainerAtom::OnChildAdded(ZVPT_Atom* child) {
    std::uint64_t header = GetHeaderSize();
    // The content is the size beyond the header, clamped at 0 so a size below its header cannot
    // underflow.
    std::uint64_t content = GetSize() > header ? GetSize() - header : 0;
    SetContentSize(content + child->GetSize());
}

void ZVPT_ContainerAtom::OnChildRemoved(ZVPT_Atom* child) {
    std::uint64_t header = GetHeaderSize();
    std::uint64_t content = GetSize() > header ? GetSize() - header : 0;
    SetContentSize(content > child->GetSize() ? content - child->GetSize() : 0);
}

void ZVPT_ContainerAtom::OnChildChanged(ZVPT_Atom*) {
    // Recomputed from every child's stored size, since the hook does not tell how much the child
    // changed.
    std::uint64_t total = 0;
    ZVPT_AtomSizeAdder adder(total);
    m_children.Apply(adder);
    SetContentSize(total);
}

int ZVPT_ContainerAtom::GetTreeHeight() const { return 1 + GetChildrenHeight(); }

int ZVPT_ContainerAtom::GetNestingDepth() const {
    // A container directly under a file is at depth 1, and one under that is at depth 2.
    return 1 + (GetParent() != nullptr ? GetParent()->GetNestingDepth() : 0);
}

void ZVPT_ContainerAtom::ReadChildren(ZVPT_ByteStream& stream, std::uint64_t bytes, ZVPT_AtomFactory& factory) {
    ZVPT_AtomFactory::ContextScope scope(factory, GetType());
    // Children of a container read this deep would pass the nesting limit.
    if (!scope.IsEntered() || factory.GetContextDepth() >= kZvptMaxAtomDepth) return;
    for (;;) {
        std::unique_ptr<ZVPT_Atom> child;
        if (ZVPT_FAILED(factory.CreateAtomFromStream(stream, bytes, child))) return;
        // AppendReadChild skips OnChildAdded, so the size read from the stream is kept.
        if (ZVPT_FAILED(AppendReadChild(child))) return;
    }
}

}  // namespace kelm
